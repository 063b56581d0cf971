#pragma once
#include "platform.h"

namespace linkstamp {

// One whole run: decode the request, check its link, get access to the
// reminders, find the reminder, apply the link, reply. Returns the exit
// status 0 after the reply; every failure leaves through Process::fail.
int runLinkstamp(const Platform& platform);

}  // namespace linkstamp
