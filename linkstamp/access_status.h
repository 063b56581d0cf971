#pragma once
// Where reminders access stands, as --access-status and --request-access
// report it to a host that wants to know before it asks.
#include <string>
#include <string_view>

namespace linkstamp {

enum class AccessStatus { kNotDetermined, kRestricted, kDenied, kFullAccess, kWriteOnly };

// The status's name in the report: "notDetermined", "restricted", ...
std::string_view accessStatusName(AccessStatus status);

// The report: {"status":"<name>"} and a line feed.
std::string accessStatusLine(AccessStatus status);

// EventKit's authorization status for reminders, by its raw value. The
// value that meant "authorized" before macOS 14 is the one that means full
// access from 14 on. A value EventKit may add later is no grant this
// program knows how to use, so it reads as denied.
AccessStatus accessStatusFromEventKit(long raw);

}  // namespace linkstamp
