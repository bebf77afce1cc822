#pragma once

#include <cstdint>
#include <vector>

#include "machine/Execution.h"
#include "machine/FreeRun.h"
#include "machine/MachineState.h"

namespace tw {

// The free run's program as the native compiler sees it: nodes in program order, each beginning
// at a step of the interpreter's CompiledProgram (its entry there is the node's `step`), each
// with the moves it adds known where it is emitted. The native code can be entered only at the
// beginning of a node and leaves it only at a step boundary, which a node can name exactly.
struct IrChange {
  std::int32_t offset;  // from the pointer where the node begins
  std::uint8_t delta;   // modulo 256
  // Only in blocks whose runs may be fatal (a value switch on), one change per run, in order:
  CompiledProgram::Code code;  // Add, Increment or Decrement
  std::int32_t count;          // of the run
  std::int32_t step;           // its entry
  std::int64_t movesBefore;    // moves of the block before it
  // In a closed loop's effect: the cell gains `delta` per pass, or must hold `delta` on entry
  // for the effect to hold (and then ends at it).
  enum class Role : std::uint8_t { Add, Require };
  Role role = Role::Add;
};

struct IrNode {
  enum class Kind : std::uint8_t {
    Block,   // a straight stretch of runs, the pointer moves deferred into offsets
    Open,    // a loop start the passes of which are not known
    Close,   // its loop end
    Linear,  // a loop whose passes are known on entry: the counter at offset 0 moves by one
    Scan,    // a loop of one pointer run
    Output,
    Exact,  // input, and whatever the native code cannot do: left to ExecuteStep
    Stop,   // a stop position (a breakpoint): the native code returns on arriving there
    End,
    Gone,  // folded into the node before it
  };
  Kind kind = Kind::Gone;
  std::int32_t step = 0;    // entry of the node's first step
  std::int32_t steps = 0;   // Block: its runs
  std::int32_t target = 0;  // Open: the node after its Close; Close: the node after its Open
  std::int32_t first = 0;   // in changes
  std::int32_t count = 0;
  std::int64_t minOffset = 0;  // of the cells touched and of the pointer, from where it began
  std::int64_t maxOffset = 0;
  std::int64_t shift = 0;  // Block: of the pointer; Scan: per pass
  std::int64_t moves = 0;  // Block: of its runs; Linear and Scan: per pass, the loop end included
  std::uint8_t counterDelta = 0;  // Linear and closed Open: 1 or 255
  bool checked = false;           // Block: its changes are runs that may be fatal
  // Open: a loop of blocks and counted loops whose passes are known on entry and each do the
  // same, so that all of them can be done at once: `first`/`count` are its effect (the counter
  // at offset 0 not among them), `passMoves` the moves of a pass, the loop end included, and
  // the offsets the cells it touches. The nodes inside stay, for when it cannot be used.
  bool closed = false;
  std::int64_t passMoves = 0;
  // Linear or closed Open inside a closed loop: its passes on each of the outer loop's passes.
  std::int64_t knownPasses = -1;
  // A Block or Linear that begins a stretch of two or more of them in a row (or a Linear alone),
  // so that the tape, the watches and the moves can be checked once for all of them:
  // `stretchEnd` is the node after its last one (0: no stretch begins here), `stretchMoves` the
  // moves known on entry (each counted loop's start, not its passes; the loop bracket after the
  // stretch included), the offsets the span of its cells and pointer, `stretchShift` its
  // pointer's move.
  std::int32_t stretchEnd = 0;
  std::int64_t stretchMoves = 0;
  std::int64_t stretchMin = 0;
  std::int64_t stretchMax = 0;
  std::int64_t stretchShift = 0;
};

struct ProgramIR {
  std::vector<IrNode> nodes;
  std::vector<IrChange> changes;
};

// Builds the nodes from the steps of `program` (compiled for this run) and runs the passes that
// fold loops with passes known on entry and scans, close the loops around them whose passes
// are known on entry, and group the stretches.
ProgramIR BuildProgramIR(const MachineState& m, const CompiledProgram& program,
                         const StepContext& ctx);

}  // namespace tw
