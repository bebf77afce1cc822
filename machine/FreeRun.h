#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "machine/Execution.h"
#include "machine/MachineState.h"

namespace tw {

class ProfileTally;

// The prepared program of one run turned into one entry per step, with some stretches of steps
// fused so that the free run executes them in one go. Built once per run: ProgramText, its
// tables and the run's settings cannot change while the run lasts.
//
// The fused forms: a straight stretch of runs of cell and pointer instructions, alone or with
// the loop bracket (or counted loop) that follows it; a loop of such runs that leaves the pointer
// where it was and counts its cell down or up by one per pass, so that its passes are known on
// entry; a loop made of one run of pointer moves (a scan), whose passes go on in a tight loop.
//
// Why a fused form leaves exactly the machine that stepping with ExecuteStep would:
// - Between steps, the free-running loops look at the machine only through InstrPos, Moves
//   and the step's result, and within a step only the output hooks show the machine to the
//   world. Fused forms call no hook and read a cell only where a loop bracket
//   tests it, as the bracket would. They are used only where no fatal switch can fire and the
//   pointer cannot wrap: each use first checks that every cell they touch lies on the tape, and
//   with a value switch on only scans are fused. Output, input and any step that may be fatal
//   are handed to ExecuteStep itself.
// - The caller looks at the machine after the step that takes Moves onto or past `stopAtMoves`
//   and after a step that lands on the cursor target. A fused form is used only when every step
//   boundary inside it, before its last, stays below `stopAtMoves` and none of them is the
//   cursor target. A counted loop whose remaining passes would cross `stopAtMoves` runs only the
//   whole passes that reach it at most and goes on step by step; a straight stretch that would
//   cross it is stepped. So the caller sees the same boundaries as when stepping.
// - Stop positions (breakpoints) are compiled in as entries of their own that no fused form
//   takes in or runs across, so the free run returns on arriving at one while everything else
//   stays fused.
// - Moves count single instructions as stepping does: a stretch counts all its runs; a loop
//   counts 1 for the bracket that enters it and, per pass, its body plus 1 for the loop end;
//   and InstrPos is written back from the entry where the steps stopped.
class CompiledProgram {
 public:
  // From the prepared state of a run (ProgramText, JumpTable, RunLengths) and its settings.
  // `stops`: 1-based positions where the free run returns before executing the step that
  // begins there; positions where no step begins are never arrived at and are ignored.
  void Compile(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops = {});
  void Clear();

  // The entry of the step that begins at a 1-based position; the end entry for the position
  // just past the end; -1 where no step begins.
  std::int32_t IndexAt(std::int64_t pos) const {
    if (pos < 1 || pos >= static_cast<std::int64_t>(indexAt_.size())) return -1;
    return indexAt_[static_cast<std::size_t>(pos)];
  }

  enum class Code : std::uint8_t {
    Add,        // a run of increments or decrements that cannot be fatal
    Increment,  // a run of increments that may be fatal
    Decrement,  // a run of decrements that may be fatal
    Right,
    Left,
    LoopStart,
    LoopEnd,
    Slow,  // output and input: ExecuteStep does these
    End,
    Stop,  // a stop position; `plain` is what the step there does
    // Fused forms. A stretch's code stands on the entry of its first run, a loop's on both of
    // its brackets.
    Block,            // a straight stretch of runs
    BlockThenStart,   // ... and the loop start after it
    BlockThenEnd,     // ... and the loop end after it
    BlockThenLinear,  // ... and the counted loop after it
    LinearStart,      // the brackets of a counted loop
    LinearEnd,
    ScanStart,  // the brackets of a scan
    ScanEnd,
  };

  struct Instr {
    Code code;
    Code plain;          // what a fused entry does when it cannot be used this time
    std::uint8_t delta;  // Add: the change of the cell modulo 256
    std::int32_t count;  // moves of the step
    std::int32_t jump;   // brackets: the entry a jump lands on, the one after the partner
    std::int32_t aux;    // stretches: the entry in blocks; fused loops: in loops
  };
  struct Change {
    std::int32_t offset;  // from the cell where the stretch begins
    std::uint8_t delta;
  };
  struct Block {
    std::int32_t first;  // in changes
    std::int32_t count;
    std::int32_t minOffset;
    std::int32_t maxOffset;
    std::int32_t shift;  // of the pointer
    std::int32_t span;   // steps of the runs
    std::int32_t jump;   // of the bracket after the runs, if taken along
    std::int64_t moves;  // of the runs
  };
  struct Loop {
    std::int32_t first;  // in changes, without the counting cell
    std::int32_t count;
    std::int32_t minOffset;
    std::int32_t maxOffset;
    std::int32_t step;          // scans: pointer move per pass
    std::uint8_t counterDelta;  // linear loops: 1 or 255
    std::int64_t passMoves;     // the body plus the loop end
  };

  std::vector<Instr> code;
  std::vector<std::int32_t> positions;  // of each entry; the end entry holds length + 1
  std::vector<Change> changes;
  std::vector<Block> blocks;
  std::vector<Loop> loops;

 private:
  void FuseLoops(const std::vector<std::int32_t>& jumpTable, bool fuseValues);
  void FuseBlocks();

  std::vector<std::int32_t> indexAt_;
};

inline constexpr std::int64_t kNoStop = std::numeric_limits<std::int64_t>::max();

// Executes steps of the free run from InstrPos, exactly as repeated ExecuteStep calls would, and
// returns at the first step boundary where a caller stepping with ExecuteStep might do anything
// but take the next step: Moves has reached `stopAtMoves`, InstrPos equals `cursorTarget` (when
// above 0) or arrives at a stop compiled into `program` (the stop it starts on is executed),
// the program has ended, or a step ended other than with StepEnd::Continue (output, input,
// a fatal error, a hook refusing output); that step's result is returned. It may also return
// earlier, at any step boundary. Executes at least one step.
// Precondition: `program` was compiled for this run, and 1 <= InstrPos <= length.
StepResult RunFree(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                   MachineHooks& hooks, std::int64_t stopAtMoves, std::int32_t cursorTarget);

// RunFree, with every step it executes counted into `tally` (machine/Profile.h), which is
// attached to `program`.
StepResult RunFreeCounted(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                          MachineHooks& hooks, std::int64_t stopAtMoves, std::int32_t cursorTarget,
                          ProfileTally& tally);

}  // namespace tw
