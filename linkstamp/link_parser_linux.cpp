#include "link_parser_linux.h"

#include <uriparser/Uri.h>

#include "uri_arena_linux.h"

namespace linkstamp {
namespace {

class ParsedLink final : public Link {
 public:
  ParsedLink(std::string text, std::optional<std::string> scheme)
      : text_(std::move(text)), scheme_(std::move(scheme)) {}
  std::optional<std::string> scheme() const override { return scheme_; }
  std::string absoluteString() const override { return text_; }

 private:
  std::string text_;
  std::optional<std::string> scheme_;
};

}  // namespace

std::shared_ptr<const Link> LinuxLinkParser::parse(const std::string& text) const {
  // A NUL inside the text would make the parser see a shorter string.
  if (text.find('\0') != std::string::npos) return nullptr;
  std::optional<std::string> scheme;
  {
    UriArena arena;  // ends with the block: uri's members go with it
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExMmA(&uri, text.data(), text.data() + text.size(), &errorPos, arena.manager()) !=
        URI_SUCCESS) {
      return nullptr;
    }
    if (uri.scheme.first != nullptr) scheme.emplace(uri.scheme.first, uri.scheme.afterLast);
  }
  return std::make_shared<ParsedLink>(text, std::move(scheme));
}

}  // namespace linkstamp
