#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine/MachineState.h"
#include "machine/Preparation.h"

namespace tw {

// A machine started on a program as a run starts it.
inline MachineState Prepared(const std::string& program, const MachineSettings& settings) {
  MachineState m;
  EXPECT_FALSE(PrepareRun(m, program, settings));
  m.Executing = true;
  return m;
}

}  // namespace tw
