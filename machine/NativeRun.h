#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Debugging.h"
#include "machine/Execution.h"
#include "machine/FreeRun.h"
#include "machine/MachineState.h"
#include "machine/Profile.h"

namespace tw {

// The free run compiled to x86-64 machine code: the IR of a CompiledProgram (machine/ProgramIR.h)
// emitted node by node. Built once per run from the CompiledProgram of the run, whose steps it
// names.
//
// Why it leaves the machine exactly as stepping with ExecuteStep would:
// - The native code keeps the moves still allowed before `stopAtMoves` in a register and takes
//   each node's moves off at its entry and at every loop end. A node that would reach the stop,
//   whose cells or pointer might leave the tape (wrapping or a pointer switch), or one of whose
//   runs would pass 255 or 0 with a value switch on, is not entered: the native code returns at
//   the step boundary before it, with the moves and the pointer of that boundary, and
//   ExecuteStep takes the steps from there until the stop, a hook or the next node. So the
//   native code never crosses the stop, and every stop falls on the step that stepping reaches.
// - Output is collected in a buffer and handed to OutputChar, in order, when the native code
//   returns, before any other hook is called and before Run returns; Run returns then unless
//   the native code only stopped because its buffer was full. The output callers (run
//   control, the command-line runner) only collect it there, so nothing else can see it
//   earlier. Input and everything else that ends a step otherwise is done by ExecuteStep.
// - Stop positions are nodes of their own that no stretch or folded loop takes in: the native
//   code returns on arriving at one, and a run that starts on one executes it first.
class NativeProgram {
 public:
  NativeProgram();
  ~NativeProgram();
  NativeProgram(const NativeProgram&) = delete;
  NativeProgram& operator=(const NativeProgram&) = delete;

  // False when native code cannot be made here (another CPU, no executable memory, the
  // assembler refusing); the run then uses the interpreter engine. With TW_PERF_MAP set in the
  // environment, the code's symbols for perf are appended to /tmp/perf-PID.map.
  // `watched`: cells that the native code never writes; the steps that may are left to
  // ExecuteStep, so that Run can compare them after each. `counting`: the code counts each
  // node it executes whole on the tally given to Run.
  bool Compile(const CompiledProgram& program, const StepContext& ctx,
               const std::vector<std::int32_t>& watched = {}, bool counting = false);
  void Clear();
  bool Ready() const;

  // RunFree's contract, except that the output may be handed over
  // later than the step that made it, as said above. `program` is the one compiled with it.
  // With `watches` (on the cells compiled as watched), RunWatched's contract: it returns after
  // the step that fired one. With `tally` (attached to `program`; needed when compiled
  // counting), every step is counted: the steps it does itself on the entries, the native
  // code's on the nodes, for ProfileTally::Fold.
  // It returns once it has done kStepsBeforeReturn steps with ExecuteStep, too.
  WatchedRun Run(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                 MachineHooks& hooks, std::int64_t stopAtMoves,
                 const std::vector<Watch>& watches = {}, ProfileTally* tally = nullptr) const;
  static constexpr std::int32_t kStepsBeforeReturn = 1 << 15;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Which engine a free run uses. Native falls back to the interpreter by itself.
enum class Engine { Native, Interpreter };

// When the native code of a run is made.
enum class NativeWhen {
  // Once the run has interpreted enough moves to pay for the compile (see FreeRunEngine).
  Hot,
  // At Compile: tests and benchmarks that must run the native code from the first step.
  AtOnce,
};

// The one free-run entry of run control and the command-line runner: compiles the program for
// the engine chosen and runs it.
//
// A native compile costs time and memory in proportion to the program, so a run starts in the
// interpreter and makes the native code only when it has interpreted kMovesPerStepBeforeNative
// moves per step of the program: a short run never pays for a compile, a long one pays at most
// about what it has already spent. A program of more than kNativeStepLimit steps is never
// compiled, so the window never waits long for a compile and memory stays near the
// interpreter's.
class FreeRunEngine {
 public:
  static constexpr std::size_t kNativeStepLimit = std::size_t{1} << 15;
  static constexpr std::int64_t kMovesPerStepBeforeNative = 1024;
  // With watches the interpreter takes each step with ExecuteStep and compares them after it,
  // tens of times slower than its plain pace, so the compile comes much sooner: it may cost up
  // to about three times what was spent by then (a few ms at most, at kNativeStepLimit
  // steps), where at 64 the interpreted start made a watched run of hanoi.b take 1.7 times its
  // plain run.
  static constexpr std::int64_t kMovesPerStepBeforeNativeWatched = 16;

  explicit FreeRunEngine(Engine preferred = Engine::Native) : preferred_(preferred) {}

  // `stops` (breakpoints, the end of a Step over, a Run to cursor target) are compiled into
  // both forms as places where the run returns on arriving, before executing the step there.
  // `watches`: the cells a run compares after each step that may change them (RunWatched's
  // contract); the native code keeps its speed everywhere else.
  void Compile(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops = {}, NativeWhen when = NativeWhen::Hot,
               const std::vector<Watch>& watches = {});
  // Gives the memory of both forms back.
  void Clear();
  // From the next Compile on, every step the runs execute is counted into `tally` (null: none),
  // which must outlive the counting. Set it before Compile.
  void CountInto(ProfileTally* tally) { tally_ = tally; }
  // ExecuteStep, counted when counting; the program must be compiled.
  StepResult Step(MachineState& m, const StepContext& ctx, MachineHooks& hooks);
  // A step done outside the engine from `pos` with `moves` moves (an input served at the end
  // of input), counted when counting.
  void CountStep(std::int32_t pos, std::int64_t moves);
  // The counts of the run so far; empty when not counting.
  ExecutionCounts Counts();
  // The engine that runs the compiled program now.
  Engine Active() const { return native_.Ready() ? Engine::Native : Engine::Interpreter; }

  // The one way a free run goes on (run control, the batch runner, going back): from InstrPos
  // until `stopAtMoves`, a compiled stop or a watch, under RunFree's contract
  // (machine/FreeRun.h), with NativeProgram's note on output, or with watches RunWatched's
  // (machine/Debugging.h). It may make the native code first, between two steps.
  WatchedRun RunUntil(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                      std::int64_t stopAtMoves);

 private:
  Engine preferred_;
  CompiledProgram program_;
  NativeProgram native_;
  std::vector<Watch> watches_;
  std::vector<std::int32_t> stops_;  // sorted
  ProfileTally* tally_ = nullptr;

  std::vector<std::int32_t> WatchedCells() const;
  WatchedRun RunCounted(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                        std::int64_t stopAtMoves);
  // The moves from which the native code is made; kNoStop when it never is (or has been).
  std::int64_t nativeFrom_ = kNoStop;
};

}  // namespace tw
