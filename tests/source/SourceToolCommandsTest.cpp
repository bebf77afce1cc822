/*
 * Checks the two editor commands that strip everything but instructions from the text and that
 * replace the text with a random program. Both return the new text, or an empty optional when they
 * are refused or the text would stay the same. A real replacement goes through the view, whose
 * change handling marks the document modified, so the tests watch the text, the change count and
 * the flag together. The random source belongs to the fixture and carries its state from one
 * command to the next.
 */
#include "source/SourceToolCommands.h"

#include <gtest/gtest.h>

#include "source/SourceTools.h"
#include "tests/source/FakeDocumentView.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

// Joins view and document as the window does, so a change made by a command reaches doc.Modified.
class SourceToolCommands : public ::testing::Test {
 protected:
  SourceToolCommands() : view(dialogs), doc(view, dialogs) { view.document = &doc; }

  // A document as the user left it: `text` in the editor, saved or not.
  void Holds(const std::string& text, bool modified) {
    // Setting the text runs the change handler, so the flag and the count must be set after it;
    // otherwise the setup itself would show up as a change.
    view.SetEditorText(text);
    doc.Modified = modified;
    view.changes = 0;
  }

  FakeDialogService dialogs;
  FakeDocumentView view;
  SourceDocument doc;
  RandomSource random;
};

TEST_F(SourceToolCommands, RefusedWhileExecuting) {
  Holds("+ comment -", false);
  view.executing = true;
  EXPECT_FALSE(DeleteNonBfCharsCommand(view, dialogs, DefaultInstructions));
  EXPECT_FALSE(GenerateRandomBfCodeCommand(view, dialogs, DefaultInstructions, random));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0], "Cannot do it while BF is executing.");
  EXPECT_EQ(dialogs.messages[1], "Cannot do it while BF is executing.");
  EXPECT_EQ(view.text, "+ comment -");
  EXPECT_EQ(view.changes, 0);
  EXPECT_FALSE(doc.Modified);
  EXPECT_EQ(random.RandomSeed, 0u);  // no draw spent
}

TEST_F(SourceToolCommands, DeleteReplacesTheTextWhenItChanges) {
  Holds("+ one\r\n[-] two\r\n", false);
  EXPECT_EQ(DeleteNonBfCharsCommand(view, dialogs, DefaultInstructions), "+[-]");
  EXPECT_EQ(view.text, "+[-]");
  EXPECT_EQ(view.changes, 1);
  EXPECT_TRUE(doc.Modified);

  Holds("no instructions", false);
  // An empty string is a result here and differs from an empty optional: the text did change, from
  // words to nothing.
  EXPECT_EQ(DeleteNonBfCharsCommand(view, dialogs, DefaultInstructions), "");
  EXPECT_EQ(view.text, "");
  EXPECT_TRUE(doc.Modified);
}

TEST_F(SourceToolCommands, NoChangeMeansNoChangeHandling) {
  // Both starting states are tried, because an unchanged text must leave the flag alone, neither
  // setting nor clearing it.
  for (bool modified : {false, true}) {
    Holds("+-><.,[]", modified);
    EXPECT_FALSE(DeleteNonBfCharsCommand(view, dialogs, DefaultInstructions));
    EXPECT_EQ(view.changes, 0);
    EXPECT_EQ(doc.Modified, modified);
  }
  // An empty text stays empty without a change either.
  Holds("", false);
  EXPECT_FALSE(DeleteNonBfCharsCommand(view, dialogs, DefaultInstructions));
  EXPECT_EQ(view.changes, 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SourceToolCommands, DeleteKeepsTheUsersCharacters) {
  // The letter a takes the place of '+', so "+++ a banana" loses its plus signs and keeps four
  // letters: one from "a" and three from "banana".
  const InstructionSet letters{'a', '-', '>', '<', '.', ',', '[', ']'};
  Holds("+++ a banana\r\n", false);
  EXPECT_EQ(DeleteNonBfCharsCommand(view, dialogs, letters), "aaaa");
}

TEST_F(SourceToolCommands, RandomCodeReplacesTheTextWithTheNextProgram) {
  Holds("old program", false);
  const auto first = GenerateRandomBfCodeCommand(view, dialogs, DefaultInstructions, random);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 262u);
  EXPECT_EQ(first->substr(0, 6), "++.--[");
  EXPECT_EQ(view.text, *first);
  EXPECT_TRUE(doc.Modified);

  const auto second = GenerateRandomBfCodeCommand(view, dialogs, DefaultInstructions, random);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(view.text, *second);
  // One change for each of the two commands, counted from the zero that Holds left.
  EXPECT_EQ(view.changes, 2);

  const InstructionSet letters{'a', '-', '>', '<', '.', ',', '[', ']'};
  const auto third = GenerateRandomBfCodeCommand(view, dialogs, letters, random);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->find('+'), std::string::npos);
  EXPECT_NE(third->find('a'), std::string::npos);
}

TEST_F(SourceToolCommands, RandomCodeEqualToTheTextChangesNothingButSpendsItsDraws) {
  // A copy of the source predicts the next program without moving the real one forward.
  RandomSource ahead = random;
  const std::string next = GenerateRandomBfCode(ahead, DefaultInstructions);
  Holds(next, false);
  EXPECT_FALSE(GenerateRandomBfCodeCommand(view, dialogs, DefaultInstructions, random));
  EXPECT_EQ(view.changes, 0);
  EXPECT_FALSE(doc.Modified);
  // The command reports no change, yet its source has moved on exactly as far as the copy.
  EXPECT_EQ(random.RandomSeed, ahead.RandomSeed);
}

}  // namespace
}  // namespace tw
