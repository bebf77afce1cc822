// The editor's text in pieces, checked against a plain string under random edits and undo, and
// its bracket partners against the pairs the machine prepares.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "machine/Preparation.h"
#include "source/BracketPartner.h"
#include "source/PieceText.h"

namespace tw {
namespace {

std::size_t NaiveLineStart(const std::string& s, std::size_t line) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < line; ++k) at = s.find('\n', at) + 1;
  return at;
}

// Compares size, bytes, line starts and the line of each offset, the end offset included. Only LF
// counts as a line break here, a CR does not. A failed ASSERT leaves just this function, so the
// caller has to look at HasFatalFailure itself.
void ExpectSame(const PieceText& text, const std::string& plain) {
  ASSERT_EQ(text.Size(), plain.size());
  ASSERT_EQ(text.All(), plain);
  const auto feeds = static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n'));
  ASSERT_EQ(text.LineCount(), feeds + 1);
  for (std::size_t line = 0; line <= feeds; ++line)
    ASSERT_EQ(text.LineStart(line), NaiveLineStart(plain, line)) << "line " << line;
  for (std::size_t at = 0; at <= plain.size(); ++at)
    ASSERT_EQ(text.LineOf(at), static_cast<std::size_t>(std::count(
                                   plain.begin(), plain.begin() + static_cast<long>(at), '\n')))
        << "offset " << at;
}

TEST(PieceText, RandomEditsAndUndoAgreeWithAPlainString) {
  // The fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  const std::string alphabet = "+-<>[].,\n\r x";
  auto randomBytes = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20; ++round) {
    std::string plain = randomBytes(random() % 200);
    PieceText text(plain);
    std::string checkpoint;
    bool hasCheckpoint = false;
    std::string undone;  // the state a second undo returns to
    for (int step = 0; step < 150; ++step) {
      const unsigned what = random() % 10;
      if (what < 4) {
        const std::size_t at = random() % (plain.size() + 1);
        const std::string bytes = randomBytes(1 + random() % 12);
        text.Insert(at, bytes);
        plain.insert(at, bytes);
      } else if (what < 7) {
        const std::size_t at = random() % (plain.size() + 1);
        // The count may be 0 or reach past the end. The string's erase cuts it at the end, and
        // Erase has to do the same.
        const std::size_t n = random() % 20;
        text.Erase(at, n);
        if (at < plain.size()) plain.erase(at, n);
      } else if (what < 9) {
        text.Checkpoint();
        checkpoint = plain;
        hasCheckpoint = true;
      } else if (hasCheckpoint) {
        // One level: the first undo returns to the checkpoint, the next comes back.
        text.Undo();
        // The swap keeps the state just left as the target of the next undo. With checkpoint "a"
        // and text "ab", one undo gives "a" and another gives "ab".
        std::swap(plain, checkpoint);
      }
      ExpectSame(text, plain);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(PieceText, TypingOnGrowsOnePieceAndALargeTextIsNeverCopied) {
  std::string big(1 << 20, '+');
  // Feeds stand at 100, 200 and so on, which lets the line numbers below be worked out by hand.
  for (std::size_t i = 100; i < big.size(); i += 100) big[i] = '\n';
  PieceText text(big);
  // Each byte lands right behind the one before, as in typing. The text then consists of the part
  // before, the typed run and the part after, hence three pieces.
  for (int i = 0; i < 1000; ++i) text.Insert(500'000 + static_cast<std::size_t>(i), ">");
  EXPECT_EQ(text.PieceCount(), 3u);
  EXPECT_EQ(text.Text(500'000, 1000), std::string(1000, '>'));
  // The feeds at 100 to 499,900 lie before this offset, 4999 of them; the one that was at 500,000
  // now follows the typed run.
  EXPECT_EQ(text.LineOf(500'000), 4999u);
  // The 5001st feed was at 500,100, so its next line began at 500,101 before the 1000 typed bytes
  // pushed it on.
  EXPECT_EQ(text.LineStart(5001), 500'101u + 1000u);
}

// Random programs, balanced or not, under the usual and a changed instruction set: every
// bracket has the partner the machine's jump table gives it.
TEST(BracketPartner, PairsAsTheMachinePreparesAProgram) {
  std::mt19937 random(7);
  const InstructionSet changed{'a', 'b', 'c', 'd', 'e', 'f', '(', ')'};
  int pairsChecked = 0;
  for (const InstructionSet& set : {DefaultInstructions, changed}) {
    const OpTable ops(set);
    // Square brackets are in the alphabet for both sets; under the changed one they are comments
    // and must get no partner.
    const std::string alphabet = std::string(set.begin(), set.end()) + "[] \n";
    for (int round = 0; round < 200; ++round) {
      std::string program;
      const std::size_t n = random() % 60;
      for (std::size_t i = 0; i < n; ++i) program += alphabet[random() % alphabet.size()];
      if (round % 2 == 0) {
        // Balanced: the brackets without a partner get one at the far end.
        std::size_t unclosed = 0;
        std::size_t unopened = 0;
        for (const char c : program) {
          if (ops(c) == Op::LoopStart) ++unclosed;
          if (ops(c) == Op::LoopEnd) unclosed > 0 ? --unclosed : ++unopened;
        }
        // For "][[" one bracket is unopened and two are unclosed, which gives "[][[]]".
        program = std::string(unopened, set[6]) + program + std::string(unclosed, set[7]);
      }
      std::vector<std::int32_t> table;
      // Both calls return a value when they object, so the table is compared only for programs
      // that neither refuses.
      const bool prepared = !BuildJumpTable(program, set, table).has_value() &&
                            !CheckSource(program.empty() ? "x" : program, set).has_value();
      const PieceText text(program);
      for (std::size_t i = 0; i < program.size(); ++i) {
        const Op op = ops(program[i]);
        const auto partner = BracketPartner(text, i, ops);
        if (op != Op::LoopStart && op != Op::LoopEnd) {
          EXPECT_FALSE(partner.has_value());
        } else if (prepared) {
          ASSERT_TRUE(partner.has_value()) << program << " at " << i;
          // The table is indexed by offset + 1 and holds the partner's offset + 2. For "[]" the
          // entry at 1 is 3 and the entry at 2 is 2.
          EXPECT_EQ(*partner + 2, static_cast<std::size_t>(table[i + 1])) << program;
          ++pairsChecked;
        } else if (partner) {
          // Partners that exist still pair both ways.
          EXPECT_EQ(BracketPartner(text, *partner, ops), i) << program;
        }
      }
    }
  }
  EXPECT_GT(pairsChecked, 200);  // the random programs did hold matched brackets
}

TEST(BracketPartner, UnmatchedBracketsHaveNoneAndTheSearchCrossesPiecesAndAMegabyte) {
  const OpTable ops(DefaultInstructions);
  for (const auto& [program, at] : {std::pair{"[[]", 0}, {"[]]", 2}, {"]", 0}, {"+[", 1}}) {
    EXPECT_FALSE(BracketPartner(PieceText(program), static_cast<std::size_t>(at), ops)) << program;
  }
  // The outer pair encloses more than a megabyte of small closed loops, which the search has to
  // step over in both directions.
  std::string line = "[";
  while (line.size() < (1u << 20)) line += "+>[-]<";
  line += "]";
  PieceText text(line);
  // The inserted pair is balanced, so the outer brackets remain partners wherever it lands.
  text.Insert(300'000, "[]");  // pieces inside the stretch searched
  text.Insert(900'000, "+");
  EXPECT_EQ(BracketPartner(text, 0, ops), text.Size() - 1);
  EXPECT_EQ(BracketPartner(text, text.Size() - 1, ops), 0u);
  // Without its closing bracket the first one stays open, and the search must run to the end and
  // find nothing.
  text.Erase(text.Size() - 1, 1);
  EXPECT_FALSE(BracketPartner(text, 0, ops));
}

}  // namespace
}  // namespace tw
