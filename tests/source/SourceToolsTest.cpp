/*
 * Checks the text functions behind the editor's tools: deleting what is not an instruction,
 * generating random programs and replacing empty loops. They work on plain strings, so most cases
 * are tables of input and expected output. A new RandomSource starts in the same state each time,
 * which lets the tests pin exact programs and run two sources in step. Remap turns a result for
 * the standard characters into the one expected for another set.
 */
#include "source/SourceTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw {
namespace {

// Shares no character with the standard set, so a standard character written by mistake shows up
// in the comparison.
const InstructionSet kLetters{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

// Swaps each standard instruction for the character at the same index in `to` and leaves other
// characters alone; '.', at index 4, becomes 'e' with kLetters.
std::string Remap(std::string text, const InstructionSet& to) {
  for (char& c : text)
    for (int i = 0; i < kInstructionCount; ++i)
      if (c == DefaultInstructions[static_cast<std::size_t>(i)]) {
        c = to[static_cast<std::size_t>(i)];
        // Stops at the first match, so that a character just replaced is not compared again and
        // mapped twice.
        break;
      }
  return text;
}

TEST(DeleteNonBfChars, KeepsExactlyTheInstructions) {
  // Characters count wherever they stand: in "(done)." the word and its brackets go, but the full
  // stop is kept as an instruction.
  const struct {
    std::string_view text;
    InstructionSet set;
    std::string_view kept;
  } cases[] = {
      {"no instructions here\r\nat all", DefaultInstructions, ""},
      {"", DefaultInstructions, ""},
      {"+-><.,[]", DefaultInstructions, "+-><.,[]"},
      {"add: +++ \r\n loop [->+<] (done).\r\n", DefaultInstructions, "+++[->+<]."},
      {"\x15\x80\xFF+\t-", DefaultInstructions, "+-"},
      // Remapped: the letters count wherever they stand, the standard characters do not.
      {"+++ a cab\r\n[-]", kLetters, "acab"},
      {"ABC abc", kLetters, "abc"},  // case matters
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeleteNonBfChars(c.text, c.set), c.kept)
        << ::testing::PrintToString(std::string(c.text));
}

TEST(DeleteNonBfChars, LineBreaksStayWhenTheyAreInstructions) {
  InstructionSet set = DefaultInstructions;
  set[4] = '\n';  // only a hand-edited settings file can do this
  // Index 4 held '.', so the dot is now deleted and LF kept, while CR is still dropped.
  EXPECT_EQ(DeleteNonBfChars("+.\r\n-", set), "+\n-");
}

TEST(GenerateRandomBfCode, FirstProgramAfterStartUp) {
  RandomSource random;
  const std::string code = GenerateRandomBfCode(random, DefaultInstructions);
  EXPECT_EQ(code.size(), 262u);
  EXPECT_EQ(std::count(code.begin(), code.end(), '['), 34);
  EXPECT_EQ(code.substr(0, 6), "++.--[");

  // Exactly 255 draws were taken, so the next program starts where a fresh count says.
  RandomSource counted;
  for (int i = 0; i < kRandomCodeDraws; ++i) counted.RandomBelow(kRandomCodeOutcomes);
  // Equal seeds show that both sources took the same number of draws. Program length would not
  // tell: 255 draws give 262 characters here and 252 in the next program.
  EXPECT_EQ(random.RandomSeed, counted.RandomSeed);

  // The sequence goes on the same way after every start.
  const std::string second = GenerateRandomBfCode(random, DefaultInstructions);
  EXPECT_EQ(second.size(), 252u);
  EXPECT_EQ(second.substr(0, 10), "<.-+-.>..-");
}

TEST(GenerateRandomBfCode, UsesTheUsersCharacters) {
  RandomSource standard;
  RandomSource letters;
  // Several programs in a row, so that a difference in draws between the two sets would also show
  // up in the later ones.
  for (int i = 0; i < 5; ++i) {
    const std::string expected =
        Remap(GenerateRandomBfCode(standard, DefaultInstructions), kLetters);
    EXPECT_EQ(GenerateRandomBfCode(letters, kLetters), expected) << "program " << i;
  }
}

TEST(GenerateRandomBfCode, PropertiesOfManyPrograms) {
  RandomSource random;
  // Starts at the upper limit of 510, two characters for each of 255 draws, and longest starts at
  // 0, so the first program sets both.
  std::size_t shortest = 510;
  std::size_t longest = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string code = GenerateRandomBfCode(random, DefaultInstructions);
    SCOPED_TRACE(::testing::Message() << "program " << n << ": " << code);
    ASSERT_LE(code.size(), 510u);
    shortest = std::min(shortest, code.size());
    longest = std::max(longest, code.size());
    ASSERT_EQ(code.find_first_not_of("+-><.[]"), std::string::npos);  // never an input
    ASSERT_EQ(code.find("[]"), std::string::npos);
    int depth = 0;
    for (char c : code) {
      // Adds 1 for '[', subtracts 1 for ']' and leaves the depth alone for the rest.
      depth += (c == '[') - (c == ']');
      // Needed besides the final check for zero: "][" also ends at 0 but falls to -1 on the way.
      ASSERT_GE(depth, 0);
    }
    ASSERT_EQ(depth, 0);
  }
  // The programs differ in length: the source really moves on between them.
  EXPECT_LT(shortest, longest);
}

// The replacement "+<" holds no bracket, so it cannot form a new empty loop and one pass is
// enough: "[[]]" becomes "[+<]".
TEST(ReplaceEmptyLoops, OnePassLeftToRight) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"[]", "+<"}, {"[[]]", "[+<]"}, {"[][]", "+<+<"},     {"+[]-", "++<-"}, {"[[]][]", "[+<]+<"},
      {"][", "]["}, {"[+]", "[+]"},   {"[\r\n]", "[\r\n]"},  // not directly followed
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceEmptyLoops(c.in, DefaultInstructions), c.out) << c.in;
    // Runs the same case in the other character set, with input and expected output both remapped,
    // so that a bracket or replacement fixed to the standard characters would fail.
    EXPECT_EQ(ReplaceEmptyLoops(Remap(std::string(c.in), kLetters), kLetters),
              Remap(std::string(c.out), kLetters))
        << c.in;
  }
}

}  // namespace
}  // namespace tw
