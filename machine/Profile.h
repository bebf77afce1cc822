#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Alphabet.h"
#include "machine/Execution.h"
#include "machine/FreeRun.h"
#include "machine/MachineState.h"

namespace tw {

// Positions pos .. pos + length - 1 (1-based, as InstrPos) each executed `count` times.
struct CountSpan {
  std::int32_t pos;
  std::int32_t length;
  std::int64_t count;

  bool operator==(const CountSpan&) const = default;
};

// How many times each instruction of a run executed. An instruction of a run of equal cell or
// pointer instructions counts once per execution of the run, so that the counts add up to the
// run's moves; a run cut short by a fatal error counts only the instructions it completed.
struct ExecutionCounts {
  // Increasing, disjoint, every count above 0; positions not covered executed never.
  std::vector<CountSpan> spans;

  std::int64_t CountAt(std::int32_t pos) const;
  // The sum over all positions: the moves counted.
  std::int64_t Total() const;
  std::int64_t Max() const;
};

// The counts of a free run while it goes on, kept per entry of its CompiledProgram so that an
// engine adds one per step, and per node of its IR so that a node done whole adds one per
// execution or its passes at once. The entries of a run are the same whatever stops a compile
// takes in; the nodes are not, so the engine folds them into the entries before it compiles
// again (Fold).
class ProfileTally {
 public:
  // Makes room for `program`'s counters; the entry counts of the run so far are kept.
  void Attach(const CompiledProgram& program);
  // Adds the nodes' counts to the entries they stand for and zeroes them.
  void Fold(const CompiledProgram& program);
  // A step that ExecuteStep did from `pos` and that made `moves` moves.
  void CountStep(const CompiledProgram& program, std::int32_t pos, std::int64_t moves);
  // The counts so far; `program` is the one last attached.
  ExecutionCounts Counts(const CompiledProgram& program);

  std::vector<std::int64_t> entries;  // whole executions of each entry's step
  // Two per node: its whole executions (a block counts the loop bracket after it, which it
  // tests along with it; a folded loop, its loop start) and a folded or closed loop's passes.
  std::vector<std::int64_t> nodes;

 private:
  // Steps that were not whole steps of an entry (cut short by a fatal error), one per span.
  std::vector<CountSpan> extra_;
};

// ExecuteStep, counted into `tally` (attached to `program`).
StepResult CountedStep(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                       const CompiledProgram& program, ProfileTally& tally);

// One loop of a profiled run.
struct LoopProfile {
  std::int32_t pos = 0;     // of its `[`, 1-based
  std::int32_t line = 0;    // 1-based; lines end at a line feed
  std::int32_t column = 0;  // 1-based, in bytes
  std::int64_t passes = 0;  // executions of its `]`
  // Executions of its own instructions, its brackets included and its inner loops' not.
  std::int64_t ownMoves = 0;
  double share = 0;  // of all moves, 0 to 1
};

// A finished profile: the counts, and the loops by own moves, the most first (ties in text
// order).
struct RunProfile {
  ExecutionCounts counts;
  std::vector<LoopProfile> loops;
  std::int64_t moves = 0;
};

// The loop table of `counts` over `text` (the program as written, line breaks included, with
// paired brackets in `set`); `moves` is the run's total.
RunProfile MakeProfile(ExecutionCounts counts, std::string_view text, const InstructionSet& set,
                       std::int64_t moves);

// "12:5" and "42.10%", as tw and the window show them.
std::string LoopPlace(const LoopProfile& loop);
std::string ShareText(double share);
// "loop 12:5 passes 120 moves 3600 share 42.10%"
std::string LoopLine(const LoopProfile& loop);

}  // namespace tw
