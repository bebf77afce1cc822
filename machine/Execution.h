#pragma once

#include <cstdint>
#include <string>

#include "machine/Alphabet.h"
#include "machine/MachineState.h"

namespace tw {

// What a step needs from the world around the machine: somewhere to put output. Run control
// implements it for the window, the command-line runner for standard output. A hook only passes
// bytes on and says whether they can still go anywhere; what follows is the driver's to decide.
class MachineHooks {
 public:
  virtual ~MachineHooks() = default;
  // False once output can no longer be shown or written: the run is to stop.
  virtual bool OutputChar(std::uint8_t c) = 0;
  // Makes the output so far visible (an input is about to be read); false as above.
  virtual bool FlushOutput() = 0;
};

// How a step, or an engine's run of steps, ended. Only the caller that drives the run acts on
// it: it owns the run's state (executing, paused) and shows what the machine reports.
enum class StepEnd : std::uint8_t {
  Continue,     // at a step boundary; the next step may follow
  Output,       // output was handed to the hooks, which accepted it
  InputNeeded,  // an input instruction found no input: InstrPos stays on it
  Fatal,        // a switch stopped the program: `reason` says which
  Stopped,      // a hook refused output: the run is to stop, the machine stands after the step
};

struct StepResult {
  StepEnd end = StepEnd::Continue;
  const char* reason = nullptr;  // Fatal: the message, one of the texts below
};

inline constexpr const char* kValueTooHigh = "Value can't be higher than 255";
inline constexpr const char* kValueTooLow = "Value can't be less than zero";
inline constexpr const char* kPointerTooHigh = "Pointer can't be higher than memory size";
inline constexpr const char* kPointerTooLow = "Pointer can't be less than zero";

// What the window and the command-line runner report for a fatal step's reason.
inline std::string FatalErrorMessage(const char* reason) {
  return std::string("Fatal error: ") + reason + "! Program stopped.";
}

// Everything a step reads that stays fixed for a whole run.
struct StepContext {
  OpTable ops;
  std::int32_t memSize;
  bool fatalValueHigh;
  bool fatalValueLow;
  bool fatalPtrHigh;
  bool fatalPtrLow;

  explicit StepContext(const MachineSettings& s)
      : ops(s.Instructions),
        memSize(s.MemSize),
        fatalValueHigh(s.FatalValueHigh != 0),
        fatalValueLow(s.FatalValueLow != 0),
        fatalPtrHigh(s.FatalPtrHigh != 0),
        fatalPtrLow(s.FatalPtrLow != 0) {}
};

namespace detail {

// Advances past `done` completed single instructions of a run.
inline void CompleteRun(MachineState& m, std::int64_t done) {
  m.InstrPos += static_cast<std::int32_t>(done);
  m.Moves += done;
}

}  // namespace detail

// Executes the instruction at InstrPos, or the whole run of equal cell or pointer instructions
// that begins there, then skips comments so that InstrPos stands on the next instruction or
// just past the end. Defined here so that the free-running loops inline it.
inline StepResult ExecuteStep(MachineState& m, const StepContext& ctx, MachineHooks& hooks) {
  StepResult result;
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  if (m.InstrPos >= 1 && m.InstrPos <= length) {
    const auto pos = static_cast<std::size_t>(m.InstrPos);
    const Op op = ctx.ops(m.ProgramText[pos - 1]);
    std::uint8_t& cell = m.Tape[static_cast<std::size_t>(m.CellPtr)];
    std::int64_t k = 1;
    if (op <= Op::Left && m.RunLengths[pos] > 1) k = m.RunLengths[pos];
    switch (op) {
      case Op::Increment:
        if (ctx.fatalValueHigh && cell + k > 255) {
          const std::int64_t done = 255 - cell;
          cell = 255;
          detail::CompleteRun(m, done);
          result = {StepEnd::Fatal, kValueTooHigh};
        } else {
          cell = static_cast<std::uint8_t>(cell + k);
          detail::CompleteRun(m, k);
        }
        break;
      case Op::Decrement:
        if (ctx.fatalValueLow && cell < k) {
          const std::int64_t done = cell;
          cell = 0;
          detail::CompleteRun(m, done);
          result = {StepEnd::Fatal, kValueTooLow};
        } else {
          cell = static_cast<std::uint8_t>(cell - k);
          detail::CompleteRun(m, k);
        }
        break;
      case Op::Right: {
        const std::int64_t room = static_cast<std::int64_t>(ctx.memSize) - m.CellPtr;
        if (ctx.fatalPtrHigh && k > room) {
          m.CellPtr = ctx.memSize;
          detail::CompleteRun(m, room);
          result = {StepEnd::Fatal, kPointerTooHigh};
        } else {
          const std::int64_t cells = static_cast<std::int64_t>(ctx.memSize) + 1;
          m.CellPtr = static_cast<std::int32_t>((m.CellPtr + k) % cells);
          detail::CompleteRun(m, k);
        }
        break;
      }
      case Op::Left: {
        const std::int64_t room = m.CellPtr;
        if (ctx.fatalPtrLow && k > room) {
          m.CellPtr = 0;
          detail::CompleteRun(m, room);
          result = {StepEnd::Fatal, kPointerTooLow};
        } else {
          const std::int64_t cells = static_cast<std::int64_t>(ctx.memSize) + 1;
          m.CellPtr = static_cast<std::int32_t>(((m.CellPtr - k) % cells + cells) % cells);
          detail::CompleteRun(m, k);
        }
        break;
      }
      case Op::Output:
        result.end = hooks.OutputChar(cell) ? StepEnd::Output : StepEnd::Stopped;
        ++m.InstrPos;
        ++m.Moves;
        break;
      case Op::Input: {
        const bool flushed = hooks.FlushOutput();
        if (!m.InputBuffer.empty()) {
          m.Tape[static_cast<std::size_t>(m.CellPtr)] =
              static_cast<std::uint8_t>(m.InputBuffer.front());
          m.InputBuffer.erase(0, 1);
          ++m.InstrPos;
          ++m.Moves;
          result.end = flushed ? StepEnd::Output : StepEnd::Stopped;
        } else {
          result.end = flushed ? StepEnd::InputNeeded : StepEnd::Stopped;
        }
        break;
      }
      case Op::LoopStart:
        m.InstrPos = cell != 0 ? m.InstrPos + 1 : m.JumpTable[pos];
        ++m.Moves;
        break;
      case Op::LoopEnd:
        m.InstrPos = cell == 0 ? m.InstrPos + 1 : m.JumpTable[pos];
        ++m.Moves;
        break;
      case Op::None:
        break;
    }
  }
  // The end of the text counts as an end mark that is not MaskChar.
  while (m.InstrPos >= 1 && m.InstrPos <= length &&
         m.ProgramText[static_cast<std::size_t>(m.InstrPos) - 1] == MaskChar)
    ++m.InstrPos;
  return result;
}

}  // namespace tw
