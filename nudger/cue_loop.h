#pragma once

namespace nudger {

// Plays one haptic cue. Implementations obtain whatever platform object they
// need afresh for each call and return once the cue has been handed over.
class CuePlayer {
 public:
  virtual ~CuePlayer() = default;
  virtual void play_cue() = 0;
};

// Reads lines from fd until its end (or a read error) and plays one cue for
// every line that is exactly "selection" once one LF or CR LF is removed.
// Each line is handled as soon as its line feed has been read, and memory use
// does not grow with line length.
void run_cue_loop(int fd, CuePlayer& player);

}  // namespace nudger
