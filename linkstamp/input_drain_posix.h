#pragma once
// Reads a descriptor to its end on a thread of its own, throwing the bytes
// away, so that a host writing to a long-lived run never blocks, and tells
// of the end.
#include <functional>

namespace linkstamp {

// Returns at once. ended is called on that thread, once, when fd reaches
// its end or cannot be read. The thread is never joined (a read cannot be
// called off): the run ends through Process::end, which waits for none.
void drainOnThread(int fd, std::function<void()> ended);

}  // namespace linkstamp
