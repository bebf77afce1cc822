#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/MachineState.h"
#include "machine/Preparation.h"

namespace tw {

// A machine started on a program as a run starts it.
inline MachineState Prepared(const std::string& program, const MachineSettings& settings) {
  MachineState m;
  m.ProgramText = program;
  MaskProgram(m.ProgramText, settings.Instructions);
  EXPECT_FALSE(BuildJumpTable(m.ProgramText, settings.Instructions, m.JumpTable));
  BuildRunLengths(m.ProgramText, settings.Instructions, m.RunLengths);
  m.Tape.assign(static_cast<std::size_t>(settings.MemSize) + 1, 0);
  m.InstrPos = 1;
  m.Executing = true;
  return m;
}

}  // namespace tw
