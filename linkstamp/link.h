#pragma once
// A link parsed by the platform's URL parser. The parsed object, not the
// request's text, is what gets written into a reminder.
#include <memory>
#include <optional>
#include <string>

namespace linkstamp {

class Link {
 public:
  virtual ~Link() = default;
  // The scheme as the parser reports it (letter case kept); none when the
  // link has no scheme.
  virtual std::optional<std::string> scheme() const = 0;
  virtual std::string absoluteString() const = 0;
};

class LinkParser {
 public:
  virtual ~LinkParser() = default;
  // Null when the parser rejects the text.
  virtual std::shared_ptr<const Link> parse(const std::string& text) const = 0;
};

}  // namespace linkstamp
