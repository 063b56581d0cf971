#include "reply.h"

#include <nlohmann/json.hpp>

namespace linkstamp {

std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url) {
  nlohmann::json reply = {
      {"id", id},
      {"nativeId", nativeId},
      {"applied", applied},
      {"url", url},
  };
  std::string compact;
  try {
    compact = reply.dump();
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

std::optional<std::string> replyOf(const Run& run) {
  return serializeReply(run.input->id, run.reminder->calendarItemIdentifier(), run.applied,
                        run.reminder->URL().value_or(""));
}

}  // namespace linkstamp
