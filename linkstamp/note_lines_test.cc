#include "note_lines.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace linkstamp {
namespace {

struct Case {
  const char* name;
  std::string notes;
  std::string marker;
  bool found;
};

class NoteLines : public ::testing::TestWithParam<Case> {};

TEST_P(NoteLines, FindsWholeLinesOnly) {
  testing::FakeTextEquality text;
  EXPECT_EQ(notesHaveLine(GetParam().notes, GetParam().marker, text), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoteLines,
    ::testing::Values(Case{"WholeNotes", "m1", "m1", true}, Case{"AfterLf", "a\nm1", "m1", true},
                      Case{"AfterCrLf", "a\r\nm1", "m1", true}, Case{"BeforeCrLf", "m1\r\nb", "m1", true},
                      Case{"CrLfLeavesEmptyLine", "a\r\nb", "", true}, Case{"NoEmptyLineInOneLine", "ab", "", false},
                      Case{"VerticalTab", "a\vm1\vb", "m1", true}, Case{"FormFeed", "a\fm1", "m1", true},
                      Case{"NextLine", "a\xC2\x85m1", "m1", true}, Case{"LineSeparator", "a\xE2\x80\xA8m1", "m1", true},
                      Case{"ParagraphSeparator", "m1\xE2\x80\xA9z", "m1", true},
                      Case{"LeadingSpace", "a\n m1", "m1", false}, Case{"TrailingSpace", "m1 \nb", "m1", false},
                      Case{"InsideLongerLine", "see m1 here", "m1", false}, Case{"Prefix", "m12", "m1", false},
                      Case{"OtherCase", "M1", "m1", false}, Case{"TabIsNoBreak", "a\tm1", "m1", false},
                      Case{"OtherThreeByteChar", "a\xE2\x80\xA7m1", "m1", false},
                      Case{"CanonicallyEquivalent", "x\ncafe\xCC\x81", "caf\xC3\xA9", true},
                      Case{"EmptyNotesEmptyMarker", "", "", true}, Case{"TrailingBreakEmptyLine", "m\n", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linkstamp
