#include "source/SourceTools.h"

namespace tw {

std::string DeleteNonBfChars(std::string_view text, const InstructionSet& set) {
  const OpTable ops(set);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (ops.IsInstruction(c)) out += c;
  return out;
}

std::string GenerateRandomBfCode(RandomSource& random, const InstructionSet& set) {
  auto ch = [&set](Op op) { return InstructionChar(set, op); };
  std::string code;
  code.reserve(2 * kRandomCodeDraws);
  int open = 0;
  for (int i = 0; i < kRandomCodeDraws; ++i) {
    switch (random.RandomBelow(kRandomCodeOutcomes)) {
      case 0:
        code += ch(Op::Increment);
        break;
      case 1:
        code += ch(Op::Decrement);
        break;
      case 2:
        code += ch(Op::Right);
        break;
      case 3:
        code += ch(Op::Left);
        break;
      case 4:
        code += ch(Op::LoopStart);
        ++open;
        break;
      case 5:
        // A loop end with no loop open spends its draw.
        if (open > 0) {
          code += ch(Op::LoopEnd);
          --open;
        }
        break;
      default:
        code += ch(Op::Output);
        break;
    }
  }
  code.append(static_cast<std::size_t>(open), ch(Op::LoopEnd));
  return ReplaceEmptyLoops(code, set);
}

std::string ReplaceEmptyLoops(std::string_view text, const InstructionSet& set) {
  const char start = InstructionChar(set, Op::LoopStart);
  const char end = InstructionChar(set, Op::LoopEnd);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == start && i + 1 < text.size() && text[i + 1] == end) {
      // Same length, and no loop character, so no new empty loop can appear.
      out += InstructionChar(set, Op::Increment);
      out += InstructionChar(set, Op::Left);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tw
