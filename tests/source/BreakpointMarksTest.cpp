/*
 * Checks a sorted list of marked offsets, first by toggling and clearing, then by applying one
 * edit to the marks 2, 5 and 9. An edit at pos drops the marks from pos up to, but not including,
 * pos + removed, and shifts the later ones by added - removed.
 */
#include "source/BreakpointMarks.h"

#include <gtest/gtest.h>

#include <vector>

namespace tw {
namespace {

TEST(BreakpointMarks, ToggleMarksAndUnmarksInOrder) {
  BreakpointMarks marks;
  marks.Toggle(7);
  marks.Toggle(2);
  marks.Toggle(4);
  EXPECT_EQ(marks.Positions(), (std::vector<std::int64_t>{2, 4, 7}));
  marks.Toggle(4);
  EXPECT_EQ(marks.Positions(), (std::vector<std::int64_t>{2, 7}));
  marks.Clear();
  EXPECT_TRUE(marks.Positions().empty());
}

TEST(BreakpointMarks, MarksFollowEdits) {
  // Marks on the characters at 2, 5 and 9 of some text.
  struct Case {
    const char* what;
    // Removing 2 at 3 takes offsets 3 and 4, so the mark at 5 survives and moves to 3.
    std::int64_t pos, removed, added;
    std::vector<std::int64_t> after;
    // The expected result of Edit: false when the list stays as it was, even though text was
    // replaced.
    bool changed;
  };
  const std::vector<Case> cases = {
      {"typing after the last mark", 10, 0, 1, {2, 5, 9}, false},
      {"typing right after a mark", 3, 0, 1, {2, 6, 10}, true},
      {"typing right before a mark pushes it", 5, 0, 2, {2, 7, 11}, true},
      {"typing at the very start", 0, 0, 1, {3, 6, 10}, true},
      {"deleting a marked character", 5, 1, 0, {2, 8}, true},
      {"deleting before a mark", 3, 2, 0, {2, 3, 7}, true},
      {"deleting a stretch with two marks", 1, 5, 0, {4}, true},
      {"replacing a marked character", 2, 1, 1, {5, 9}, true},
      {"replacing unmarked characters by as many", 6, 2, 2, {2, 5, 9}, false},
      {"replacing by more moves later marks", 6, 2, 5, {2, 5, 12}, true},
      {"the whole text replaced", 0, 12, 20, {}, true},
  };
  for (const auto& c : cases) {
    BreakpointMarks marks;
    for (std::int64_t p : {2, 5, 9}) marks.Toggle(p);
    EXPECT_EQ(marks.Edit(c.pos, c.removed, c.added), c.changed) << c.what;
    EXPECT_EQ(marks.Positions(), c.after) << c.what;
  }
}

}  // namespace
}  // namespace tw
