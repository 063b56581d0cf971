#include "reply.h"

#include <cstdint>

namespace linkstamp {
namespace {

// The length of the well-formed UTF-8 character at the start of bytes
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t characterLength(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// text as a JSON string, quotes included, onto out: every '/' escaped, the
// characters JSON requires escaped, the rest as they are. False when text
// is not valid UTF-8.
bool appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const char c = text.front();
    const std::size_t length = characterLength(text);
    if (length == 0) return false;
    if (length > 1) {
      out.append(text.substr(0, length));
    } else if (c == '"' || c == '\\' || c == '/') {
      out += '\\';
      out += c;
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (static_cast<std::uint8_t>(c) < 0x20) {
      out += "\\u00";
      out += kHex[static_cast<std::uint8_t>(c) >> 4];
      out += kHex[static_cast<std::uint8_t>(c) & 0xF];
    } else {
      out += c;
    }
    text.remove_prefix(length);
  }
  out += '"';
  return true;
}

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
