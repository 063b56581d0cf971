#include "link_parser_linux.h"

#include <uriparser/Uri.h>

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
  UriUriA uri;
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS) {
    return nullptr;
  }
  std::optional<std::string> scheme;
  if (uri.scheme.first != nullptr) scheme.emplace(uri.scheme.first, uri.scheme.afterLast);
  uriFreeUriMembersA(&uri);
  return std::make_shared<ParsedLink>(text, std::move(scheme));
}

}  // namespace linkstamp
