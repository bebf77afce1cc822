#include <gtest/gtest.h>

#include "convert/InstructionRemap.h"

namespace tw {
namespace {

InstructionSet Set(std::string_view chars) {
  InstructionSet set{};
  EXPECT_TRUE(ParseInstructionSet(chars, set));
  return set;
}

TEST(InstructionRemap, StandardSet) {
  const std::string text = "a+b-\r\n><.,[]x";
  EXPECT_EQ(ToDefaultInstructions(text, DefaultInstructions), "+-><.,[]");
  EXPECT_EQ(ToCustomInstructions(text, DefaultInstructions), text);
  EXPECT_EQ(ToDefaultInstructions("no code\r\n", DefaultInstructions), "");
}

TEST(InstructionRemap, IncrementMappedToALetter) {
  const auto set = Set("a-><.,[]");
  EXPECT_EQ(ToCustomInstructions("a+", set), "aa");
  EXPECT_EQ(ToDefaultInstructions("a+", set), "+");
}

TEST(InstructionRemap, SwappedCharactersSwapWithoutChains) {
  const auto set = Set("-+><.,[]");
  EXPECT_EQ(ToCustomInstructions("+-", set), "-+");
  EXPECT_EQ(ToCustomInstructions(ToCustomInstructions("+-", set), set), "+-");
  // A rotation of three: each character is replaced once, from the input.
  const auto rotated = Set("-><+.,[]");
  EXPECT_EQ(ToCustomInstructions("+-><", rotated), "-><+");
}

TEST(InstructionRemap, CommentsSurviveOnlyTheCustomDirection) {
  const auto set = Set("abcdefgh");
  const std::string text = "loop: [->+<]\r\nend.";
  const std::string custom = ToCustomInstructions(text, set);
  EXPECT_EQ(custom, "loop: gbcadh\r\nende");
  EXPECT_EQ(custom.size(), text.size());
  // Letters of the comment are the user's instructions now, so they come back as code.
  EXPECT_EQ(ToDefaultInstructions(custom, set), "[->+<].<.");
  EXPECT_NE(ToDefaultInstructions(custom, set), text);
}

TEST(InstructionRemap, HandEditedSetWithTwoEqualCharacters) {
  // Increment and decrement share the letter a; both standard characters come out, in order.
  const auto set = Set("aa><.,[]");
  EXPECT_EQ(ToDefaultInstructions("a>a\r\n", set), "+->+-");
  EXPECT_EQ(ToCustomInstructions("+-", set), "aa");
}

TEST(InstructionRemap, CodeWithMyInstructions) {
  const auto custom = Set("abcdefgh");
  const std::string text = "+[-]\r\n";

  // Executing (also paused) wins over everything, even with the standard set in use.
  for (bool marker : {false, true}) {
    const auto r = CodeWithMyInstructions(text, true, marker, custom);
    EXPECT_EQ(r.refusal, "Cannot do it while BF is executing.");
    EXPECT_FALSE(r.newText);
  }

  const auto standard = CodeWithMyInstructions(text, false, false, DefaultInstructions);
  EXPECT_EQ(standard.refusal,
            "You doesn't changed default Brainfuck instructions. You can change it using "
            "Preferences window!");
  EXPECT_FALSE(standard.newText);

  const auto rewritten = CodeWithMyInstructions(text, false, true, custom);
  EXPECT_FALSE(rewritten.refusal);
  EXPECT_EQ(rewritten.newText, "agbh\r\n");

  // Nothing to replace: the window must leave the editor and the document alone.
  const auto unchanged = CodeWithMyInstructions("abc\r\n", false, true, custom);
  EXPECT_FALSE(unchanged.refusal);
  EXPECT_FALSE(unchanged.newText);
}

}  // namespace
}  // namespace tw
