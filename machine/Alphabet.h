#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// The instruction alphabet. Every per-instruction table of the system is ordered like this.
enum class Op : std::uint8_t {
  Increment,
  Decrement,
  Right,
  Left,
  Output,
  Input,
  LoopStart,
  LoopEnd,
  None,  // a comment character
};

inline constexpr int kInstructionCount = 8;

// The user's eight instruction characters, in alphabet order.
using InstructionSet = std::array<char, kInstructionCount>;

inline constexpr InstructionSet DefaultInstructions{'+', '-', '>', '<', '.', ',', '[', ']'};

// Stands in the prepared program for every comment character.
inline constexpr char MaskChar = 21;

inline char InstructionChar(const InstructionSet& set, Op op) {
  return set[static_cast<std::size_t>(op)];
}

// Classifies bytes in constant time. When a hand-edited settings file gives two positions the
// same character, the earlier position wins, as everywhere else in the system.
class OpTable {
 public:
  explicit OpTable(const InstructionSet& set) {
    ops_.fill(Op::None);
    for (int i = kInstructionCount - 1; i >= 0; --i)
      ops_[static_cast<unsigned char>(set[static_cast<std::size_t>(i)])] = static_cast<Op>(i);
  }
  Op operator()(char c) const { return ops_[static_cast<unsigned char>(c)]; }
  bool IsInstruction(char c) const { return (*this)(c) != Op::None; }

 private:
  std::array<Op, 256> ops_{};
};

inline std::string ToString(const InstructionSet& set) {
  return std::string(set.begin(), set.end());
}

// Reads eight characters given in alphabet order; anything else is not an instruction set.
inline bool ParseInstructionSet(std::string_view text, InstructionSet& out) {
  if (text.size() != kInstructionCount) return false;
  for (int i = 0; i < kInstructionCount; ++i)
    out[static_cast<std::size_t>(i)] = text[static_cast<std::size_t>(i)];
  return true;
}

}  // namespace tw
