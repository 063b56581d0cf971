#pragma once
// Compact JSON written straight into one string, for replies of many lines
// at once, where building a document for each line would cost more than
// reading its reminder. Texts are checked as UTF-8 and escaped as
// nlohmann-json escapes them (only '"', '\' and control characters);
// members are written in the order given.
#include <cstdint>
#include <string>
#include <string_view>

namespace linkstamp {

// Whether bytes are well-formed UTF-8: no overlong forms, no encoded
// surrogates, nothing past U+10FFFF, no stray or missing continuation byte.
bool isWellFormedUtf8(std::string_view bytes);

// text as a JSON string, quotes included, onto out: '"', '\\' and control
// characters escaped, and every '/' too with escapeSlashes (as the
// platform's own JSON writer does in a stamp's reply). False, and out as it
// was, when text is not well-formed UTF-8.
bool appendJsonString(std::string& out, std::string_view text, bool escapeSlashes);

class JsonLine {
 public:
  void beginObject() {
    separate();
    out_ += '{';
  }
  void endObject() { out_ += '}'; }
  // A member's name, plain ASCII that needs no escape; its value follows.
  void key(std::string_view name);
  // False, and nothing written, when value is not UTF-8: the line then
  // cannot be sent.
  [[nodiscard]] bool text(std::string_view value);
  void integer(std::int64_t value);
  void boolean(bool value);
  void null();

  std::string& bytes() { return out_; }

 private:
  // A comma before every value of an object but its first, and before no
  // value that follows its key.
  void separate();
  std::string out_;
};

}  // namespace linkstamp
