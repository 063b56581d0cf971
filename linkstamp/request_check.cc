/*
 * Turns the request bytes into a decoded input, then a parsed web link, storing both in the Run;
 * the first step to fail decides the code.
 */
#include "request_check.h"

#include <algorithm>
#include <string>

namespace linkstamp {
namespace {

// A link without a scheme compares as the empty text and fails; HTTPS passes as https.
bool isWebLink(const Link& link) {
  std::string scheme = link.scheme().value_or("");
  // The lower-cased scheme serves this test alone; the link is kept as given.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return scheme == "https" || scheme == "http";
}

}  // namespace

std::optional<ErrorCode> checkRequest(Run& run, const LinkParser& parser) {
  // Must precede the parse, which reads the url out of the input.
  if (!run.input) return ErrorCode::kInvalidInput;
  run.link = parser.parse(run.input->url);
  if (!run.link || !isWebLink(*run.link)) return ErrorCode::kInvalidLink;
  return std::nullopt;
}

std::optional<ErrorCode> takeRequest(Run& run, std::string_view bytes, const LinkParser& parser) {
  run.input = decodeRequest(bytes);
  return checkRequest(run, parser);
}

}  // namespace linkstamp
