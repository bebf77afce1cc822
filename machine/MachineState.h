#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Alphabet.h"

namespace tw {

// The six settings that steer the machine. The switches keep the byte read from the settings
// file (0 is off, anything else on), so that a save writes back what was read.
struct MachineSettings {
  std::int32_t MemSize = 32767;  // number of the last tape cell
  std::uint8_t FatalValueHigh = 0;
  std::uint8_t FatalValueLow = 0;
  std::uint8_t FatalPtrHigh = 0;
  std::uint8_t FatalPtrLow = 0;
  InstructionSet Instructions = DefaultInstructions;
};

// The whole state of the one machine. Positions in ProgramText are 1-based: InstrPos 1 is
// ProgramText[0], and ProgramText.size() + 1 means the program has ended.
struct MachineState {
  bool Executing = false;
  bool Paused = false;
  std::vector<std::uint8_t> Tape;
  std::int32_t CellPtr = 0;
  std::int32_t InstrPos = 0;
  std::string ProgramText;
  std::vector<std::int32_t> JumpTable;
  std::vector<std::int32_t> RunLengths;
  std::int32_t CursorTarget = 0;
  std::int64_t Moves = 0;
  std::uint32_t StartTicks = 0;
  std::string OutputBuffer;
  std::string InputBuffer;
};

}  // namespace tw
