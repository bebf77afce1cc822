#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "machine/Execution.h"
#include "machine/MachineState.h"
#include "machine/ProgramIR.h"

namespace tw {

class ProfileTally;

inline constexpr std::int64_t kNoStop = std::numeric_limits<std::int64_t>::max();

// The interpreter engine: runs the steps of `program`, and its nodes whole where it can.
//
// Executes steps of the free run from InstrPos, exactly as repeated ExecuteStep calls would, and
// returns at the first step boundary where a caller stepping with ExecuteStep might do anything
// but take the next step: Moves has reached `stopAtMoves`, InstrPos arrives at a stop compiled
// into `program` (the stop it starts on is executed), the program has ended, or a step ended other
// than with StepEnd::Continue (output, input, a fatal error, a hook refusing output); that step's
// result is returned. It may also return earlier, at any step boundary. Executes at least one step.
// Precondition: `program` was compiled for this run, and 1 <= InstrPos <= length.
//
// Why a node done whole leaves exactly the machine that stepping with ExecuteStep would:
// - Between steps, the loop looks at the machine only through InstrPos, Moves and the step's
//   result, and within a step only the output hooks show the machine to the world. A node
//   done whole calls no hook and reads a cell only where a loop bracket tests it, as the
//   bracket would. Nodes are done whole only where no fatal switch can fire and the pointer
//   cannot wrap: each first checks that every cell it touches lies on the tape, and blocks
//   whose runs may be fatal are stepped. Output, input and any step that may be fatal are
//   handed to ExecuteStep itself.
// - The caller looks at the machine after the step that takes Moves onto or past
//   `stopAtMoves`. A node is done whole only when every step boundary inside it, before its
//   last, stays below `stopAtMoves`. A counted or closed loop whose remaining passes would
//   cross `stopAtMoves` runs only the whole passes that reach it at most and goes on step by
//   step; a block that would cross it is stepped. So the caller sees the same boundaries as
//   when stepping.
// - Stop positions (breakpoints, a Run to cursor target) are nodes of their own, so the run
//   returns on arriving at one.
// - Moves count single instructions as stepping does: a block counts all its runs; a loop
//   counts 1 for the bracket that enters it and, per pass, its body plus 1 for the loop end;
//   and InstrPos is written back from the entry where the steps stopped.
StepResult RunFree(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                   MachineHooks& hooks, std::int64_t stopAtMoves);

// RunFree, with every step it executes counted into `tally` (machine/Profile.h), which is
// attached to `program`.
StepResult RunFreeCounted(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                          MachineHooks& hooks, std::int64_t stopAtMoves, ProfileTally& tally);

}  // namespace tw
