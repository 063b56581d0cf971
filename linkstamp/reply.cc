#include "reply.h"

#include "json_line.h"

namespace linkstamp {
namespace {

// text as a JSON string onto out, every '/' escaped as in a stamp's reply.
bool appendString(std::string& out, std::string_view text) { return appendJsonString(out, text, true); }

// The room a text takes as a JSON string at the most likely: each slash
// and quote twice. Reserved once, so that a long link is not copied as the
// reply grows.
std::size_t roomFor(std::string_view text) {
  std::size_t room = text.size() + 2;
  for (char c : text) room += (c == '/' || c == '"' || c == '\\') ? 1 : 0;
  return room;
}

}  // namespace

std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, bool applied,
                                          std::string_view url) {
  return serializeReply(id, nativeId, "applied", applied, url);
}

std::optional<std::string> serializeReply(std::string_view id, std::string_view nativeId, std::string_view flag,
                                          bool value, std::string_view url) {
  // Written directly rather than through a JSON value: a value and its dump
  // would each hold the link once more. The members in the order a JSON
  // object keeps them by name: both flags ("applied", "cleared") sort
  // before "id".
  std::string reply;
  reply.reserve(48 + flag.size() + roomFor(id) + roomFor(nativeId) + roomFor(url));
  reply += '{';
  if (!appendString(reply, flag)) return std::nullopt;
  reply += value ? R"(:true,"id":)" : R"(:false,"id":)";
  if (!appendString(reply, id)) return std::nullopt;
  reply += R"(,"nativeId":)";
  if (!appendString(reply, nativeId)) return std::nullopt;
  reply += R"(,"url":)";
  if (!appendString(reply, url)) return std::nullopt;
  reply += '}';
  return reply;
}

std::string serializeErrorLine(const std::optional<std::string>& id, ErrorCode code) {
  std::string line = R"({"error":)";
  appendString(line, errorCodeText(code));  // a code is ASCII
  const std::size_t before = line.size();
  line += R"(,"id":)";
  // An id that is not UTF-8 cannot be told back; the code still is.
  if (!id || !appendString(line, *id)) {
    line.resize(before);
    line += R"(,"id":null)";
  }
  line += '}';
  return line;
}

std::optional<std::string> replyOf(const Run& run) {
  // A link kept is the one the reminder was read with, and applyLink holds
  // it already: no second copy of what may be long.
  if (!run.applied && run.existing) {
    return serializeReply(run.input->id, run.reminder->calendarItemIdentifier(), false, *run.existing);
  }
  return serializeReply(run.input->id, run.reminder->calendarItemIdentifier(), run.applied,
                        run.reminder->URL().value_or(""));
}

}  // namespace linkstamp
