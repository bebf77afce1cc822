#include "machine/Preparation.h"

#include <new>
#include <utility>

#include "machine/BigTables.h"

namespace tw {

std::string UnmatchedMessage(char bracket) {
  return std::string("ERROR: Unmatched ") + bracket;
}

std::string NotEnoughMemoryToPrepare() {
  return "Not enough memory to prepare the program.";
}

std::optional<std::string> AllocateTape(std::vector<std::uint8_t>& tape, std::int32_t memSize) {
  if (memSize < 0)
    return "Memory size " + std::to_string(memSize) +
           " is not valid: the tape needs at least one cell.";
  try {
    AssignTable(tape, static_cast<std::size_t>(memSize) + 1, std::uint8_t{0});
  } catch (const std::bad_alloc&) {
    tape.clear();
    return "Not enough memory for a tape of " + std::to_string(std::int64_t{memSize} + 1) +
           " cells.";
  }
  return std::nullopt;
}

std::optional<std::string> PrepareRun(MachineState& m, std::string text,
                                      const MachineSettings& settings, std::int32_t* instructions) {
  m.CellPtr = 0;
  m.InstrPos = 1;
  m.Moves = 0;
  m.InputBuffer.clear();
  if (auto refusal = CheckSource(text, settings.Instructions)) return refusal;
  // The program's tables take many bytes per source byte: a huge text is refused like a tape
  // too large.
  try {
    m.ProgramText = std::move(text);
    const std::int32_t count = MaskProgram(m.ProgramText, settings.Instructions);
    if (instructions) *instructions = count;
    if (auto refusal = AllocateTape(m.Tape, settings.MemSize)) return refusal;
    if (auto refusal = BuildJumpTable(m.ProgramText, settings.Instructions, m.JumpTable))
      return refusal;
    BuildRunLengths(m.ProgramText, settings.Instructions, m.RunLengths);
  } catch (const std::bad_alloc&) {
    return NotEnoughMemoryToPrepare();
  }
  return std::nullopt;
}

std::optional<std::string> CheckSource(std::string_view text, const InstructionSet& set) {
  if (text.empty()) return std::string("Can't run empty script");
  const char open = InstructionChar(set, Op::LoopStart);
  const char close = InstructionChar(set, Op::LoopEnd);
  std::int64_t opens = 0;
  std::int64_t closes = 0;
  for (char c : text) {
    // A bracket character counts even if a hand-edited set gives it an earlier position too.
    if (c == open) ++opens;
    if (c == close) ++closes;
  }
  if (opens == closes) return std::nullopt;
  return UnmatchedMessage(opens < closes ? close : open);
}

std::int32_t MaskProgram(std::string& text, const InstructionSet& set) {
  const OpTable ops(set);
  std::int32_t count = 0;
  for (char& c : text) {
    if (ops.IsInstruction(c))
      ++count;
    else
      c = MaskChar;
  }
  return count;
}

std::int32_t CountInstructions(std::string_view text, const InstructionSet& set) {
  const OpTable ops(set);
  std::int32_t count = 0;
  for (char c : text) count += ops.IsInstruction(c) ? 1 : 0;
  return count;
}

std::optional<std::string> BuildJumpTable(std::string_view program, const InstructionSet& set,
                                          std::vector<std::int32_t>& table) {
  const OpTable ops(set);
  AssignTable(table, program.size() + 1, 0);
  // One pass with a stack gives the pairs of ordinary bracket matching. A loop end without a
  // partner lies before every loop start without one, so it is reported first.
  std::vector<std::int32_t> open;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const Op op = ops(program[i]);
    const auto pos = static_cast<std::int32_t>(i + 1);
    if (op == Op::LoopStart) {
      open.push_back(pos);
    } else if (op == Op::LoopEnd) {
      if (open.empty()) return UnmatchedMessage(InstructionChar(set, Op::LoopEnd));
      const std::int32_t start = open.back();
      open.pop_back();
      table[static_cast<std::size_t>(start)] = pos + 1;
      table[static_cast<std::size_t>(pos)] = start + 1;
    }
  }
  if (!open.empty()) return UnmatchedMessage(InstructionChar(set, Op::LoopStart));
  return std::nullopt;
}

void BuildRunLengths(std::string_view program, const InstructionSet& set,
                     std::vector<std::int32_t>& table) {
  const OpTable ops(set);
  AssignTable(table, program.size() + 1, 0);
  std::size_t i = 0;
  while (i < program.size()) {
    const Op op = ops(program[i]);
    if (op > Op::Left) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < program.size() && program[end] == program[i]) ++end;
    table[i + 1] = static_cast<std::int32_t>(end - i);
    i = end;
  }
}

}  // namespace tw
