// The request decoder and the link check on arbitrary bytes. Whatever the
// decoder accepts must survive a round trip through JSON unchanged; whatever
// the link parser accepts must keep its text and report a scheme that is
// literally the text's own, so the web-link test sees what the host sent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "link_parser_linux.h"
#include "request.h"

namespace {

using linkstamp::Input;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "request_fuzz: %s\n", what);
    std::abort();
  }
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// The run's rule: a link the parser accepts whose scheme, any case, is
// http or https.
bool isWebLink(const std::string& text) {
  static const linkstamp::LinuxLinkParser parser;
  auto link = parser.parse(text);
  if (!link) return false;
  check(link->absoluteString() == text, "the parsed link lost its text");
  std::optional<std::string> scheme = link->scheme();
  if (scheme) {
    check(text.size() > scheme->size() && text.compare(0, scheme->size(), *scheme) == 0 && text[scheme->size()] == ':',
          "the scheme is not the text before the first colon");
  }
  std::string s = lower(scheme.value_or(""));
  return s == "http" || s == "https";
}

void checkLink(const std::string& text) {
  bool web = isWebLink(text);
  std::string head = lower(text.substr(0, 6));
  if (web) check(head.starts_with("http:") || head.starts_with("https:"), "a web link without a web scheme");
}

nlohmann::json encode(const Input& input) {
  nlohmann::json object = {{"id", input.id}, {"marker", input.marker}, {"url", input.url}};
  auto put = [&](const char* name, const std::optional<std::string>& value) {
    if (value) object[name] = *value;
  };
  put("listId", input.listId);
  put("previousUrl", input.previousUrl);
  put("nativeId", input.nativeId);
  return object;
}

bool same(const Input& a, const Input& b) {
  return a.id == b.id && a.listId == b.listId && a.marker == b.marker && a.url == b.url &&
         a.previousUrl == b.previousUrl && a.nativeId == b.nativeId;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<Input> input = linkstamp::decodeRequest(bytes);
  if (input) {
    // Throws, and so stops the run, when a decoded text is not UTF-8.
    std::string again = encode(*input).dump();
    std::optional<Input> decoded = linkstamp::decodeRequest(again);
    check(decoded && same(*input, *decoded), "a decoded request does not survive a round trip");
    checkLink(input->url);
  }
  // The link parser also sees the raw bytes, which JSON would rarely let through.
  checkLink(std::string(bytes));
  return 0;
}
