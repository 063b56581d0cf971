#pragma once
// Which view a native handle names, found without touching the handle. A
// host may pass the handle of a window it has closed since (its scripts call
// setBounds from asynchronous code, so a window closed in between is an
// ordinary race), and such a handle points at freed memory: sending it
// anything would crash the host's process.
#include <cstdint>

#include "perch/platform.h"

namespace perch {

// The view at the address when it is the content view of one of the
// application's current windows or a view inside one; null for any other
// address. The address is only compared with the views the platform lists,
// never used itself. Unretained. Main thread only, as the list of windows is.
ObjectRef FindLiveView(std::uint64_t address);

}  // namespace perch
