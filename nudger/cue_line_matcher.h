#pragma once
#include <cstddef>

namespace nudger {

// Decides whether a line is the cue word, one byte at a time, so that a line
// of any length costs a few bytes of state and never has to be stored.
//
// A line matches when, with one trailing LF or CR LF removed, it is exactly
// "selection". The caller splits its input at LF: it feeds the bytes between
// line feeds, then reports the line feed or the end of input.
class CueLineMatcher {
 public:
  // Whether a complete line, its LF already removed, is the cue word. The
  // quick answer for lines that arrived within one read.
  static bool is_cue_line(const char* line, std::size_t size);

  // True while nothing of the current line has been fed.
  bool at_line_start() const { return matched_ == 0; }
  // Bytes of the current line; never contains a line feed.
  void feed(const char* bytes, std::size_t size);
  // A line feed arrived. True when the line just ended is the cue word.
  // The matcher is ready for the next line afterwards.
  bool end_line();
  // The input ended. True when an unterminated final line is the cue word.
  bool end_input();

 private:
  // Bytes of the word matched so far on this line; one more than the word's
  // length once a CR has followed it, and negative once the line cannot match.
  int matched_ = 0;
};

}  // namespace nudger
