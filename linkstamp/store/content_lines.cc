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

// Reads "name *(;param=value *(,value)) :" and leaves the head and value set;
// false when the text is not of that form.
bool readHeadAndValue(const std::string& text, ContentLine& line) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && isNameChar(text[i])) ++i;
  if (i == 0) return false;
  const std::size_t nameEnd = i;
  while (i < n && text[i] == ';') {
    const std::size_t start = ++i;
    while (i < n && isNameChar(text[i])) ++i;
    if (i == start || i >= n || text[i] != '=') return false;
    ++i;
    for (;;) {
      if (i < n && text[i] == '"') {
        ++i;
        while (i < n && isQuotedChar(text[i])) ++i;
        if (i >= n || text[i] != '"') return false;
        ++i;
      } else {
        while (i < n && isParamChar(text[i])) ++i;
      }
      if (i < n && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
  }
  if (i >= n || text[i] != ':') return false;
  line.name = text.substr(0, nameEnd);
  line.head = text.substr(0, i);
  line.value = text.substr(i + 1);
  return true;
}

}  // namespace

std::vector<ContentLine> contentLines(std::string_view bytes) {
  std::vector<ContentLine> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    ContentLine line;
    line.begin = at;
    std::string text;
    for (bool first = true;; first = false) {
      const std::size_t lf = bytes.find('\n', at);
      std::size_t contentEnd = bytes.size();
      std::size_t next = bytes.size();
      std::string_view lineBreak;
      if (lf != std::string_view::npos) {
        next = lf + 1;
        if (lf > at && bytes[lf - 1] == '\r') {
          contentEnd = lf - 1;
          lineBreak = "\r\n";
        } else {
          contentEnd = lf;
          lineBreak = "\n";
        }
      }
      // A continuation starts with the one space or tab that folded it.
      const std::size_t from = first ? at : at + 1;
      if (contentEnd > from) text.append(bytes.substr(from, contentEnd - from));
      line.lineBreak = lineBreak;
      at = next;
      if (lineBreak.empty() || at >= bytes.size() || !isFoldSpace(bytes[at])) break;
    }
    line.end = at;
    line.blank = text.empty();
    line.wellFormed = !line.blank && readHeadAndValue(text, line);
    lines.push_back(std::move(line));
  }
  return lines;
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

std::string unescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '\\' || next == ';' || next == ',') {
        out += next;
        ++i;
        continue;
      }
      if (next == 'n' || next == 'N') {
        out += '\n';
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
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
