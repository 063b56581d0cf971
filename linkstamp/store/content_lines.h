#pragma once
// An iCalendar file as content lines, read exactly: a line break (CRLF or a
// bare LF) followed by one space or tab continues the line before it; names
// are compared without regard to case; parameter values may be quoted; no
// value is ever trimmed. Each line remembers the bytes it came from, so that
// a writer can replace one line and leave every other byte alone. A line's
// value is not copied out when the lines are read: an item may carry notes
// of any size, and only the few values a reader asks for are taken out.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace linkstamp::ical {

struct ContentLine {
  std::size_t begin = 0;       // offset of its first byte
  std::size_t end = 0;         // offset just past its last line break (or the end)
  std::size_t contentEnd = 0;  // offset of its last line break (or the end)
  std::size_t valueBegin = 0;  // offset just past the colon; contentEnd when not well formed
  std::string_view lineBreak;  // "\r\n", "\n", or empty at the end of the file
  bool blank = false;          // nothing between the line breaks
  bool wellFormed = false;     // a name, parameters and a colon, as the format asks
  std::string name;            // as written; empty when not well formed
  std::string head;            // name and parameters as written, unfolded
};

// Reads the content line that begins at offset at (below bytes.size()) into
// line, and answers where the next one begins. Reading a file line by line
// holds one line at a time: a file may hold millions of short ones.
std::size_t readContentLine(std::string_view bytes, std::size_t at, ContentLine& line);

// The file's content lines in order. Every byte belongs to exactly one line.
std::vector<ContentLine> contentLines(std::string_view bytes);

// Calls piece(text) for each run of bytes[from, to) between folds, in order:
// the bytes with every fold (a line feed, the carriage return right before
// it, and the one space or tab after it) taken out, without a copy.
template <typename Piece>
void forEachUnfoldedPiece(std::string_view bytes, std::size_t from, std::size_t to, Piece&& piece) {
  std::size_t start = from;  // of the current piece
  std::size_t at = from;     // where to look for the next line feed
  while (at < to) {
    const void* found = std::memchr(bytes.data() + at, '\n', to - at);
    if (found == nullptr) break;
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (lf + 1 >= to || (bytes[lf + 1] != ' ' && bytes[lf + 1] != '\t')) {
      at = lf + 1;  // a line break of its own, kept
      continue;
    }
    const std::size_t pieceEnd = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    if (pieceEnd > start) piece(bytes.substr(start, pieceEnd - start));
    start = at = lf + 2;
  }
  if (to > start) piece(bytes.substr(start, to - start));
}

// The line's value: everything after the colon, unfolded, not unescaped.
// Empty when the line is not well formed.
std::string valueOf(std::string_view bytes, const ContentLine& line);

// The bytes with every fold (a line break and the one space or tab after it)
// taken out.
std::string unfold(std::string_view bytes);

// Whether the bytes hold a fold at all.
bool hasFold(std::string_view bytes);

// A TEXT value as it reads: "\\", "\;", "\," and "\n" or "\N" stand for
// "\", ";", "," and a line feed. Any other backslash is kept as it is.
std::string unescapeText(std::string value);

// ASCII case-insensitive equality, as names are compared; upper holds no
// lower-case letter.
bool sameName(std::string_view name, std::string_view upper);

// The line, folded so that no line is longer than 75 octets without its
// break and no UTF-8 sequence is split, each line ended with lineBreak.
std::string fold(std::string_view line, std::string_view lineBreak);

}  // namespace linkstamp::ical
