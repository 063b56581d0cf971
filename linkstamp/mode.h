#pragma once
// What a start of linkstamp does, chosen by its command line.
#include "platform.h"

namespace linkstamp {

enum class Mode { kStamp, kAccessStatus, kRequestAccess, kBatch, kRead, kWatch, kUnlink };

// The first argument after the program's name, spelled exactly:
// "--access-status", "--request-access", "--batch", "--read", "--watch" or
// "--unlink"; the arguments after it are ignored, as a stamp ignores its. Any other command
// line, an empty one included, is a stamp, which reads no arguments; so a
// host that passes none sees nothing new.
Mode chooseMode(int argc, const char* const* argv);

// Runs the mode; the exit status, where it does not end the process itself.
int runMode(Mode mode, const Platform& platform);

}  // namespace linkstamp
