#pragma once

#include <cstdint>
#include <string>

#include "machine/Execution.h"

namespace tw {

// Passes every hook call on and notes that one happened, so that an engine taking single steps
// can return after one, as RunFree does. Its functions are defined out of line: that puts its
// type information in a unit built with RTTI, which the sanitizers' type checks in ExecuteStep
// need (the native emitter's unit is built without RTTI, for asmjit).
class HookWatch final : public MachineHooks {
 public:
  explicit HookWatch(MachineHooks& hooks) : hooks_(hooks) {}
  void OutputChar(std::uint8_t c) override;
  void FlushOutput() override;
  void ShowInputPanel(bool show) override;
  void FatalError(const std::string& reason) override;

  bool called = false;

 private:
  MachineHooks& hooks_;
};

}  // namespace tw
