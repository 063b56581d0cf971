#include "request.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace linkstamp {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 6> kMembers = {"id", "listId", "marker", "url", "previousUrl", "nativeId"};
enum Member : std::size_t { kId, kListId, kMarker, kUrl, kPreviousUrl, kNativeId };

// Reads the request as the parser meets it, keeping only the six members'
// texts, each moved out of the parser's own buffer: a long link is held by
// the input and that buffer alone, never copied into a parsed value first.
// Any member's value is checked as JSON whatever it is; the six must be a
// string each (null for an optional one), given once, in a top-level object.
class RequestReader final : public json::json_sax_t {
 public:
  std::array<std::optional<std::string>, kMembers.size()> values;
  bool sawObject = false;

  bool null() override { return value(nullptr, true); }
  bool boolean(bool /*value*/) override { return value(nullptr, false); }
  bool number_integer(json::number_integer_t /*value*/) override { return value(nullptr, false); }
  bool number_unsigned(json::number_unsigned_t /*value*/) override { return value(nullptr, false); }
  bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) override {
    return value(nullptr, false);
  }
  bool string(json::string_t& text) override { return value(&text, false); }
  bool binary(json::binary_t& /*value*/) override { return value(nullptr, false); }
  bool start_object(std::size_t /*elements*/) override {
    if (depth_ == 0) sawObject = true;
    return open();
  }
  bool start_array(std::size_t /*elements*/) override {
    if (depth_ == 0) return false;  // the top level must be an object
    return open();
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(json::string_t& name) override {
    if (depth_ != 1) return true;
    member_.reset();
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (name != kMembers[i]) continue;
      if (seen_[i]) return false;  // given twice
      seen_[i] = true;
      member_ = i;
    }
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  // A value that is not an object or array: text when it is a string.
  bool value(json::string_t* text, bool isNull) {
    if (depth_ == 0) return false;  // the top level must be an object
    if (depth_ != 1 || !member_) return true;
    const std::size_t member = *member_;
    member_.reset();
    if (text != nullptr) {
      values[member] = std::move(*text);
      return true;
    }
    // Null leaves an optional member absent; a required one is then missing.
    return isNull;
  }
  bool open() {
    // One of the six holding an object or an array.
    if (depth_ == 1 && member_) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::optional<std::size_t> member_;  // which of the six the next value is
  std::array<bool, kMembers.size()> seen_{};
};

}  // namespace

std::optional<Input> decodeRequest(std::string_view bytes) {
  // The parser takes a NUL for the end of its input and never looks past
  // it. JSON allows a NUL nowhere unescaped, so refusing one anywhere also
  // refuses whatever it would have hidden after the value.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  RequestReader reader;
  if (!json::sax_parse(bytes.begin(), bytes.end(), &reader) || !reader.sawObject) return std::nullopt;
  auto& values = reader.values;
  if (!values[kId] || !values[kMarker] || !values[kUrl]) return std::nullopt;
  Input input;
  input.id = std::move(*values[kId]);
  input.marker = std::move(*values[kMarker]);
  input.url = std::move(*values[kUrl]);
  input.listId = std::move(values[kListId]);
  input.previousUrl = std::move(values[kPreviousUrl]);
  input.nativeId = std::move(values[kNativeId]);
  return input;
}

}  // namespace linkstamp
