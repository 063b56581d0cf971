#include "reply.h"

#include <nlohmann/json.hpp>

namespace linkstamp {

namespace {

// Compact JSON with every forward slash escaped; none when a text is not UTF-8.
std::optional<std::string> compactEscaped(const nlohmann::json& value) {
  std::string compact;
  try {
    compact = value.dump();
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;  // a text that is not UTF-8
  }
  // Outside strings compact JSON holds no slash, so escaping every one keeps
  // the text valid and equal in meaning.
  std::string escaped;
  escaped.reserve(compact.size() + 8);
  for (char c : compact) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url) {
  return serializeReply(id, nativeId, "applied", applied, url);
}

std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, std::string_view flag,
                                          bool value, std::string_view url) {
  nlohmann::json reply = {
      {"id", id},
      {"nativeId", nativeId},
      {flag, value},
      {"url", url},
  };
  return compactEscaped(reply);
}

std::string serializeErrorLine(const std::optional<std::string>& id, ErrorCode code) {
  nlohmann::json line = {{"id", nullptr}, {"error", std::string(errorCodeText(code))}};
  if (id) line["id"] = *id;
  if (std::optional<std::string> text = compactEscaped(line)) return *text;
  // An id that is not UTF-8 cannot be told back; the code still is.
  line["id"] = nullptr;
  return *compactEscaped(line);
}

std::optional<std::string> replyOf(const Run& run) {
  return serializeReply(run.input->id, run.reminder->calendarItemIdentifier(), run.applied,
                        run.reminder->URL().value_or(""));
}

}  // namespace linkstamp
