#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Alphabet.h"
#include "machine/MachineState.h"

namespace tw {

// The one start of every run (the window's, tw run's, the tests', the benchmarks'): the text
// checked (CheckSource), masked, its brackets paired and its runs measured, the tape allocated,
// and the machine on its first position with no moves. Returns the message to show when the
// program is refused, nothing when `m` is ready; memory that runs out is a refusal too.
// `instructions`, when given, gets the text's instruction count once it is masked.
std::optional<std::string> PrepareRun(MachineState& m, std::string text,
                                      const MachineSettings& settings,
                                      std::int32_t* instructions = nullptr);

// The steps of PrepareRun. Each returns the message to show when the text is refused, nothing
// when it may go on.

// Refuses an empty text and unequal numbers of loop starts and loop ends.
std::optional<std::string> CheckSource(std::string_view text, const InstructionSet& set);

// Replaces every comment character by MaskChar; returns the number of instructions.
std::int32_t MaskProgram(std::string& text, const InstructionSet& set);

// Counts the instructions of a text without changing it.
std::int32_t CountInstructions(std::string_view text, const InstructionSet& set);

// Pairs the loop brackets of a masked text. Entry i (1-based position) holds the position just
// after the partner of the bracket at i; every other entry is 0.
std::optional<std::string> BuildJumpTable(std::string_view program, const InstructionSet& set,
                                          std::vector<std::int32_t>& table);

// Entry i holds the length of the run of equal cell or pointer instructions beginning at i.
void BuildRunLengths(std::string_view program, const InstructionSet& set,
                     std::vector<std::int32_t>& table);

std::string UnmatchedMessage(char bracket);

// The refusal of a program whose tables do not fit into memory.
std::string NotEnoughMemoryToPrepare();

// Gives the tape MemSize + 1 zeroed cells. A memory size below 0 (only a hand-edited settings
// file has one) or a tape that cannot be had is refused like a bad program.
std::optional<std::string> AllocateTape(std::vector<std::uint8_t>& tape, std::int32_t memSize);

}  // namespace tw
