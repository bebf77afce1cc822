// The unmatched brackets that the editor marks, from the block index, against one plain pass over
// the whole text and against the partners the editor shows beside the caret.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/BracketIndex.h"
#include "source/BracketPartner.h"
#include "source/PieceText.h"

namespace tw {
namespace {

// The pairing in its plainest form: a closing bracket with nothing open has no partner, and
// whatever is still open at the end has none.
std::vector<std::size_t> UnmatchedByStack(const std::string& s, const OpTable& ops) {
  std::vector<std::size_t> open, unmatched;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (ops(s[i]) == Op::LoopStart) open.push_back(i);
    if (ops(s[i]) == Op::LoopEnd) {
      if (open.empty())
        unmatched.push_back(i);
      else
        open.pop_back();
    }
  }
  unmatched.insert(unmatched.end(), open.begin(), open.end());
  std::sort(unmatched.begin(), unmatched.end());
  return unmatched;
}

std::vector<std::size_t> Within(const std::vector<std::size_t>& all, std::size_t from,
                                std::size_t to) {
  std::vector<std::size_t> part;
  for (const std::size_t at : all)
    if (at >= from && at < to) part.push_back(at);
  return part;
}

TEST(BracketIndex, SmallTextsAndOtherInstructionCharacters) {
  const OpTable plain(DefaultInstructions);
  const struct {
    const char* text;
    std::vector<std::size_t> unmatched;
  } cases[] = {
      {"", {}},
      {"[]", {}},
      {"[", {0}},
      {"]", {0}},
      {"][", {0, 1}},
      {"[[]", {0}},
      {"[]]", {2}},
      {"a[b]c]d[", {5, 7}},
      {"[[]]]][[[]", {4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    const PieceText text{std::string(c.text)};
    BracketIndex index;
    index.Reset(text, plain);
    EXPECT_EQ(index.Unmatched(text, 0, text.Size()), c.unmatched) << c.text;
  }
  // With other instruction characters the square brackets are comments.
  InstructionSet letters = DefaultInstructions;
  letters[6] = 'o';
  letters[7] = 'c';
  const PieceText text{std::string("[o]cc")};
  BracketIndex index;
  index.Reset(text, OpTable(letters));
  EXPECT_EQ(index.Unmatched(text, 0, text.Size()), std::vector<std::size_t>{4});
}

TEST(BracketIndex, RandomEditsOfALargeTextAgreeWithAPlainPass) {
  std::mt19937 random(20261215);
  const OpTable ops(DefaultInstructions);
  // Brackets dense enough that depths rise and fall across many blocks.
  const std::string alphabet = "[[[]]]+-<>.\n";
  auto randomBytes = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  std::string plain = randomBytes(40000);
  PieceText text(plain);
  BracketIndex index;
  index.Reset(text, ops);
  for (int round = 0; round < 300; ++round) {
    const std::size_t pos = random() % (plain.size() + 1);
    const std::size_t removed = std::min<std::size_t>(
        plain.size() - pos, round % 7 == 0 ? random() % 9000 : random() % 4);
    const std::string added = randomBytes(round % 11 == 0 ? random() % 9000 : random() % 3);
    text.Erase(pos, removed);
    text.Insert(pos, added);
    plain.replace(pos, removed, added);
    index.Changed(text, pos, removed, added.size());
    ASSERT_EQ(text.All(), plain);

    const std::vector<std::size_t> all = UnmatchedByStack(plain, ops);
    ASSERT_EQ(index.Unmatched(text, 0, plain.size()), all) << "round " << round;
    for (int q = 0; q < 5; ++q) {
      const std::size_t from = random() % (plain.size() + 1);
      const std::size_t to = std::min(plain.size(), from + random() % 6000);
      ASSERT_EQ(index.Unmatched(text, from, to), Within(all, from, to))
          << "round " << round << ", " << from << " to " << to;
    }
    // The brackets the caret can stand beside agree with what the partner search finds.
    for (int q = 0; q < 3 && !plain.empty(); ++q) {
      const std::size_t at = random() % plain.size();
      if (ops(plain[at]) != Op::LoopStart && ops(plain[at]) != Op::LoopEnd) continue;
      EXPECT_EQ(!BracketPartner(text, at, ops).has_value(),
                std::binary_search(all.begin(), all.end(), at))
          << "round " << round << ", offset " << at;
    }
    // Deletions leave no trail of tiny blocks.
    ASSERT_LE(index.BlockCount(), plain.size() / (BracketIndex::kBlock / 4) + 2);
  }
  // Emptied and filled again.
  text.Erase(0, plain.size());
  index.Changed(text, 0, plain.size(), 0);
  EXPECT_TRUE(index.Unmatched(text, 0, 0).empty());
  text.Insert(0, "]x[");
  index.Changed(text, 0, 0, 3);
  EXPECT_EQ(index.Unmatched(text, 0, 3), (std::vector<std::size_t>{0, 2}));
}

}  // namespace
}  // namespace tw
