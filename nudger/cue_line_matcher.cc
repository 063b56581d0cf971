#include "nudger/cue_line_matcher.h"

#include <string_view>

namespace nudger {
namespace {

constexpr std::string_view kWord = "selection";
constexpr int kWordLength = static_cast<int>(kWord.size());
constexpr int kWordAndCarriageReturn = kWordLength + 1;
constexpr int kMismatch = -1;

}  // namespace

bool CueLineMatcher::is_cue_line(const char* line, std::size_t size) {
  const std::string_view text(line, size);
  return text == kWord ||
         (text.size() == kWord.size() + 1 && text.starts_with(kWord) && text.back() == '\r');
}

void CueLineMatcher::feed(const char* bytes, std::size_t size) {
  // Once a line has failed, the rest of it is skipped without being looked
  // at; a long line costs nothing beyond finding its end.
  for (std::size_t i = 0; i < size && matched_ != kMismatch; ++i) {
    const char byte = bytes[i];
    if (matched_ < kWordLength && byte == kWord[matched_]) {
      ++matched_;
    } else if (matched_ == kWordLength && byte == '\r') {
      matched_ = kWordAndCarriageReturn;
    } else {
      matched_ = kMismatch;
    }
  }
}

bool CueLineMatcher::end_line() {
  // Either the bare word or the word and the CR of a CR LF terminator.
  const bool match = matched_ == kWordLength || matched_ == kWordAndCarriageReturn;
  matched_ = 0;
  return match;
}

bool CueLineMatcher::end_input() {
  // Without a line feed there is no terminator to remove, so a trailing lone
  // CR stays part of the line and spoils it.
  const bool match = matched_ == kWordLength;
  matched_ = 0;
  return match;
}

}  // namespace nudger
