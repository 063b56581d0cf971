#pragma once
// How many bytes written to fd its reader has not taken yet, where the
// system tells: so that a wait for room can see a reader that takes a
// little at a time although no room is reported.
#include <optional>

namespace linkstamp {

// Nothing where the system has no such count for this kind of descriptor.
std::optional<long> unreadBytes(int fd);

}  // namespace linkstamp
