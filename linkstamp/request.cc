#include "request.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>

namespace linkstamp {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 6> kMembers = {"id", "listId", "marker", "url", "previousUrl", "nativeId"};

bool isOurMember(const std::string& name) {
  for (auto member : kMembers) {
    if (name == member) return true;
  }
  return false;
}

// Required: present and a string. Moved out of the parsed object, which is
// let go after: a long link is not copied.
std::optional<std::string> required(json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::move(it->get_ref<std::string&>());
}

// Optional: missing or null is absent; a string is the value; anything else
// is an error.
bool optional(json& object, const char* name, std::optional<std::string>& field) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  field = std::move(it->get_ref<std::string&>());
  return true;
}

}  // namespace

std::optional<Input> decodeRequest(std::string_view bytes) {
  // The parser takes a NUL for the end of its input and never looks past
  // it. JSON allows a NUL nowhere unescaped, so refusing one anywhere also
  // refuses whatever it would have hidden after the value.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  bool duplicate = false;
  std::set<std::string> seen;
  auto watchKeys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (isOurMember(name) && !seen.insert(name).second) duplicate = true;
    }
    return true;
  };
  json object = json::parse(bytes.begin(), bytes.end(), watchKeys, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object() || duplicate) return std::nullopt;

  Input input;
  auto id = required(object, "id");
  auto marker = required(object, "marker");
  auto url = required(object, "url");
  if (!id || !marker || !url) return std::nullopt;
  input.id = std::move(*id);
  input.marker = std::move(*marker);
  input.url = std::move(*url);
  if (!optional(object, "listId", input.listId) || !optional(object, "previousUrl", input.previousUrl) ||
      !optional(object, "nativeId", input.nativeId)) {
    return std::nullopt;
  }
  return input;
}

}  // namespace linkstamp
