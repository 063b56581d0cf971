/*
 * Looks for one exact argument; null entries are skipped first, since a string_view cannot be
 * built from a null pointer.
 */
#include "nudger/arguments.h"

#include <algorithm>
#include <string_view>

namespace nudger {

bool wants_display_report(std::span<const char* const> arguments) {
  return std::ranges::any_of(arguments, [](const char* argument) {
    return argument != nullptr && std::string_view(argument) == "--displays";
  });
}

}  // namespace nudger
