#include "content_lines.h"

namespace linkstamp::ical {
namespace {

constexpr std::size_t kMostOctets = 75;

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

bool isQuotedChar(char c) { return !isControl(c) && c != '"'; }

bool isParamChar(char c) { return !isControl(c) && c != '"' && c != ';' && c != ':' && c != ','; }

bool isFoldSpace(char c) { return c == ' ' || c == '\t'; }

// The characters of one line with its folds taken out, read one at a time
// in place. Within a line every line feed is a fold, and a carriage return
// right before it belongs to the fold.
class Unfolded {
 public:
  Unfolded(std::string_view bytes, std::size_t from, std::size_t to) : bytes_(bytes), at_(from), to_(to) {
    skipFolds();
  }
  bool done() const { return at_ >= to_; }
  char peek() const { return bytes_[at_]; }
  void next() {
    ++at_;
    skipFolds();
  }
  std::size_t at() const { return at_; }

 private:
  void skipFolds() {
    while (at_ < to_) {
      if (bytes_[at_] == '\n') {
        at_ += 2;
      } else if (bytes_[at_] == '\r' && at_ + 1 < to_ && bytes_[at_ + 1] == '\n') {
        at_ += 3;
      } else {
        break;
      }
    }
  }
  std::string_view bytes_;
  std::size_t at_;
  std::size_t to_;
};

// Reads "name *(;param=value *(,value)) :" and leaves the name, the head and
// where the value begins set; false when the line is not of that form.
bool readHead(Unfolded& in, ContentLine& line) {
  std::string head;
  auto take = [&] {
    head += in.peek();
    in.next();
  };
  auto nextIs = [&](char c) { return !in.done() && in.peek() == c; };
  while (!in.done() && isNameChar(in.peek())) take();
  if (head.empty()) return false;
  const std::size_t nameEnd = head.size();
  while (nextIs(';')) {
    take();
    const std::size_t start = head.size();
    while (!in.done() && isNameChar(in.peek())) take();
    if (head.size() == start || !nextIs('=')) return false;
    take();
    for (;;) {
      if (nextIs('"')) {
        take();
        while (!in.done() && isQuotedChar(in.peek())) take();
        if (!nextIs('"')) return false;
        take();
      } else {
        while (!in.done() && isParamChar(in.peek())) take();
      }
      if (!nextIs(',')) break;
      take();
    }
  }
  if (!nextIs(':')) return false;
  in.next();
  line.name = head.substr(0, nameEnd);
  line.head = std::move(head);
  line.valueBegin = in.at();
  return true;
}

}  // namespace

std::size_t readContentLine(std::string_view bytes, std::size_t at, ContentLine& line) {
  line = ContentLine{};
  line.begin = at;
  // Where the line ends: at the first line break not followed by the one
  // space or tab of a fold.
  for (std::size_t segment = at;;) {
    const std::size_t lf = bytes.find('\n', segment);
    if (lf == std::string_view::npos) {
      line.contentEnd = line.end = bytes.size();
      break;
    }
    if (lf + 1 < bytes.size() && isFoldSpace(bytes[lf + 1])) {
      segment = lf + 1;
      continue;
    }
    const bool crlf = lf > segment && bytes[lf - 1] == '\r';
    line.contentEnd = crlf ? lf - 1 : lf;
    line.lineBreak = crlf ? "\r\n" : "\n";
    line.end = lf + 1;
    break;
  }
  Unfolded in(bytes, line.begin, line.contentEnd);
  line.blank = in.done();
  line.wellFormed = !line.blank && readHead(in, line);
  if (!line.wellFormed) line.valueBegin = line.contentEnd;
  return line.end;
}

std::vector<ContentLine> contentLines(std::string_view bytes) {
  std::vector<ContentLine> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    ContentLine line;
    at = readContentLine(bytes, at, line);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string valueOf(std::string_view bytes, const ContentLine& line) {
  std::string value;
  if (!line.wellFormed) return value;
  // At most the span's size: grown piece by piece, a long value (a link of
  // many folds) would be copied as it grows and end up with room to spare.
  value.reserve(line.contentEnd - line.valueBegin);
  forEachUnfoldedPiece(bytes, line.valueBegin, line.contentEnd, [&](std::string_view piece) { value.append(piece); });
  return value;
}

std::string unfold(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && i + 1 < bytes.size() && isFoldSpace(bytes[i + 1])) {
      if (!out.empty() && out.back() == '\r') out.pop_back();
      ++i;  // the space or tab
      continue;
    }
    out += bytes[i];
  }
  return out;
}

bool hasFold(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    if (at + 1 < bytes.size() && isFoldSpace(bytes[at + 1])) return true;
  }
  return false;
}

std::string unescapeText(std::string value) {
  // Never longer than what it reads, so written over it as it goes: a value
  // may be as large as the file, and a second copy would double its cost.
  std::size_t out = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '\\' || next == ';' || next == ',') {
        c = next;
        ++i;
      } else if (next == 'n' || next == 'N') {
        c = '\n';
        ++i;
      }
    }
    value[out++] = c;
  }
  value.resize(out);
  return value;
}

bool sameName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

std::string fold(std::string_view line, std::string_view lineBreak) {
  std::string out;
  out.reserve(line.size() + line.size() / 64 * 3 + lineBreak.size());
  std::size_t used = 0;  // octets on the current line
  for (std::size_t i = 0; i < line.size();) {
    // A character is its lead byte and the continuation bytes after it.
    std::size_t width = 1;
    while (i + width < line.size() && width < 4 && (static_cast<unsigned char>(line[i + width]) & 0xC0) == 0x80) {
      ++width;
    }
    if (used + width > kMostOctets) {
      out.append(lineBreak);
      out += ' ';
      used = 1;
    }
    out.append(line.substr(i, width));
    used += width;
    i += width;
  }
  out.append(lineBreak);
  return out;
}

}  // namespace linkstamp::ical
