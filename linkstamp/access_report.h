#pragma once
// --access-status and --request-access: where reminders access stands, for
// a host that explains its request before the one prompt it gets.
#include "platform.h"

namespace linkstamp {

// The status line, exit status 0. Makes no store and asks nothing, so the
// user is never prompted.
int runAccessStatus(const Platform& platform);

// Asks for access exactly as a stamp does, then the status line with exit
// status 0, granted or not; "reminders_timeout" when no answer came.
int runRequestAccess(const Platform& platform);

}  // namespace linkstamp
