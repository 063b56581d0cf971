#include "json_line.h"

namespace linkstamp {

bool isWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  auto continuation = [&](const unsigned char* at, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return at < end && *at >= low && *at <= high;
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!continuation(p + 1)) return false;
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // E0 takes A0-BF (no overlong form), ED 80-9F (no surrogate).
      const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = c == 0xED ? 0x9F : 0xBF;
      if (!continuation(p + 1, low, high) || !continuation(p + 2)) return false;
      p += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      // F0 takes 90-BF (no overlong form), F4 80-8F (nothing past U+10FFFF).
      const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(p + 1, low, high) || !continuation(p + 2) || !continuation(p + 3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool appendJsonString(std::string& out, std::string_view text, bool escapeSlashes) {
  if (!isWellFormedUtf8(text)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  // At the least its size and the quotes: a long link is then not copied
  // as the string grows.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        if (escapeSlashes) out += '\\';
        out += '/';
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[static_cast<unsigned char>(c) >> 4];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return true;
}

void JsonLine::separate() {
  if (!out_.empty() && out_.back() != '{' && out_.back() != ':') out_ += ',';
}

void JsonLine::key(std::string_view name) {
  separate();
  out_ += '"';
  out_ += name;
  out_ += "\":";
}

bool JsonLine::text(std::string_view value) {
  const std::size_t before = out_.size();
  separate();
  if (appendJsonString(out_, value, false)) return true;
  out_.resize(before);
  return false;
}

void JsonLine::integer(std::int64_t value) {
  separate();
  out_ += std::to_string(value);
}

void JsonLine::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void JsonLine::null() {
  separate();
  out_ += "null";
}

}  // namespace linkstamp
