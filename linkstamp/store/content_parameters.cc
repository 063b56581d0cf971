#include "content_parameters.h"

#include <cstddef>

#include "content_lines.h"

namespace linkstamp::ical {

std::vector<Parameter> parametersOf(std::string_view head) {
  // The head was checked when its line was read: a name, then each
  // parameter as ";name=value" with values split by commas, a quoted value
  // holding anything but a quote.
  std::vector<Parameter> parameters;
  std::size_t at = head.find(';');
  while (at != std::string_view::npos && at < head.size()) {
    const std::size_t equals = head.find('=', at + 1);
    if (equals == std::string_view::npos) break;
    Parameter parameter;
    parameter.name = std::string(head.substr(at + 1, equals - at - 1));
    at = equals + 1;
    for (;;) {
      std::string value;
      if (at < head.size() && head[at] == '"') {
        const std::size_t close = head.find('"', at + 1);
        if (close == std::string_view::npos) return parameters;
        value = head.substr(at + 1, close - at - 1);
        at = close + 1;
      } else {
        const std::size_t end = head.find_first_of(";,", at);
        const std::size_t stop = end == std::string_view::npos ? head.size() : end;
        value = head.substr(at, stop - at);
        at = stop;
      }
      parameter.values.push_back(std::move(value));
      if (at >= head.size() || head[at] != ',') break;
      ++at;
    }
    parameters.push_back(std::move(parameter));
    if (at >= head.size() || head[at] != ';') break;
  }
  return parameters;
}

std::vector<std::vector<std::string>> parameterValues(std::string_view head, std::string_view upper) {
  std::vector<std::vector<std::string>> found;
  for (Parameter& parameter : parametersOf(head)) {
    if (sameName(parameter.name, upper)) found.push_back(std::move(parameter.values));
  }
  return found;
}

}  // namespace linkstamp::ical
