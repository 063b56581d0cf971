#pragma once
// The parameters of a content line, read from its head (the name and
// parameters as written, unfolded): "DUE;TZID=Europe/Paris:..." has one
// parameter, TZID, with one value.
#include <string>
#include <string_view>
#include <vector>

namespace linkstamp::ical {

struct Parameter {
  std::string name;                 // as written
  std::vector<std::string> values;  // in order, quotes taken off
};

// The parameters of a well-formed line's head, in order; a name given twice
// is there twice, for the reader to judge.
std::vector<Parameter> parametersOf(std::string_view head);

// The values of every parameter of this name (upper holds no lower-case
// letter), one entry per time it is given.
std::vector<std::vector<std::string>> parameterValues(std::string_view head, std::string_view upper);

}  // namespace linkstamp::ical
