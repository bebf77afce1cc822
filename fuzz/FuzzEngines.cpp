// Every free-run engine against plain stepping with ExecuteStep: at every point where an engine
// hands control back, the machine (tape, CellPtr, InstrPos, Moves, output, Executing, Paused,
// input left) must be the one that stepping leaves, and no step boundary where the caller
// would have looked (the move budget, a stop, output, input, a fatal error, the end) may
// have been passed on the way.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "machine/Debugging.h"
#include "machine/Execution.h"
#include "machine/FreeRun.h"
#include "machine/NativeRun.h"
#include "machine/Preparation.h"
#include "machine/Profile.h"

namespace tw {
namespace {

// One engine as run control and tw run drive it: prepared once per run, then run from
// InstrPos to its next stop. A new engine is one more class and one more row in Engines().
class Engine {
 public:
  virtual ~Engine() = default;
  virtual const char* Name() const = 0;
  // `stops`: sorted positions where a run returns on arriving (breakpoints, a cursor target).
  virtual void Prepare(const MachineState& m, const StepContext& ctx,
                       const std::vector<std::int32_t>& stops) = 0;
  virtual StepResult Run(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                         std::int64_t stopAtMoves) = 0;
  // The native engine buffers its output and hands it over before it returns, so output is no
  // boundary at which it must come back.
  virtual bool ReturnsAfterOutput() const { return true; }
};

class Interpreter final : public Engine {
 public:
  const char* Name() const override { return "interpreter"; }
  void Prepare(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops) override {
    program_.Compile(m, ctx, stops);
  }
  StepResult Run(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                 std::int64_t stopAtMoves) override {
    return RunFree(m, program_, ctx, hooks, stopAtMoves);
  }

 private:
  CompiledProgram program_;
};

// The engine run control and tw run choose by default: native code where it can be made.
class Native final : public Engine {
 public:
  const char* Name() const override { return "native"; }
  void Prepare(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops) override {
    engine_.Compile(m, ctx, stops, NativeWhen::AtOnce);
  }
  StepResult Run(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                 std::int64_t stopAtMoves) override {
    return engine_.RunUntil(m, ctx, hooks, stopAtMoves).step;
  }
  bool ReturnsAfterOutput() const override { return false; }

 private:
  FreeRunEngine engine_;  // native by default
};

// The native engine of a Profile run: besides the machine, its counts must add up to the moves
// at every return.
class CountingNative final : public Engine {
 public:
  const char* Name() const override { return "counting native"; }
  void Prepare(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops) override {
    engine_.CountInto(&tally_);
    engine_.Compile(m, ctx, stops, NativeWhen::AtOnce);
  }
  StepResult Run(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                 std::int64_t stopAtMoves) override {
    const StepResult r = engine_.RunUntil(m, ctx, hooks, stopAtMoves).step;
    const std::int64_t counted = engine_.Counts().Total();
    if (counted != m.Moves) {
      std::fprintf(stderr, "counting native: counted %lld moves of %lld\n",
                   static_cast<long long>(counted), static_cast<long long>(m.Moves));
      std::abort();
    }
    return r;
  }
  bool ReturnsAfterOutput() const override { return false; }

 private:
  FreeRunEngine engine_;
  ProfileTally tally_;
};

std::vector<std::unique_ptr<Engine>> Engines() {
  std::vector<std::unique_ptr<Engine>> engines;
  engines.push_back(std::make_unique<Interpreter>());
  engines.push_back(std::make_unique<Native>());
  engines.push_back(std::make_unique<CountingNative>());
  return engines;
}

class Recorder final : public MachineHooks {
 public:
  explicit Recorder(MachineState& m) : m_(m) {}
  bool OutputChar(std::uint8_t c) override {
    output += static_cast<char>(c);
    if (countOutput) ++events;
    return true;
  }
  bool FlushOutput() override { return true; }
  // The driver's part, as the window's: an input waits, a fatal error stops the run.
  void Act(const StepResult& r) {
    if (r.end == StepEnd::InputNeeded) {
      m_.Paused = true;
      ++events;
    } else if (r.end == StepEnd::Fatal) {
      fatal = r.reason;
      m_.Executing = false;
      ++events;
    }
  }

  std::string output;
  std::string fatal;
  int events = 0;
  bool countOutput = true;

 private:
  MachineState& m_;
};

[[noreturn]] void Fail(const char* engine, const char* what, const MachineState& a,
                       const MachineState& b) {
  std::fprintf(stderr,
               "%s: %s differs from stepping\n"
               "  engine:   Moves %lld InstrPos %d CellPtr %d Executing %d Paused %d\n"
               "  stepping: Moves %lld InstrPos %d CellPtr %d Executing %d Paused %d\n",
               engine, what, static_cast<long long>(a.Moves), a.InstrPos, a.CellPtr, a.Executing,
               a.Paused, static_cast<long long>(b.Moves), b.InstrPos, b.CellPtr, b.Executing,
               b.Paused);
  std::abort();
}

void Compare(const char* engine, const MachineState& a, const Recorder& ha, const MachineState& b,
             const Recorder& hb) {
  if (a.Moves != b.Moves) Fail(engine, "Moves", a, b);
  if (a.InstrPos != b.InstrPos) Fail(engine, "InstrPos", a, b);
  if (a.CellPtr != b.CellPtr) Fail(engine, "CellPtr", a, b);
  if (a.Tape != b.Tape) Fail(engine, "the tape", a, b);
  if (a.Executing != b.Executing || a.Paused != b.Paused) Fail(engine, "the run state", a, b);
  if (a.InputBuffer != b.InputBuffer) Fail(engine, "the input left", a, b);
  if (ha.output != hb.output) Fail(engine, "the output", a, b);
  if (ha.fatal != hb.fatal) Fail(engine, "the fatal error", a, b);
}

MachineSettings ReadSettings(FuzzedDataProvider& in) {
  MachineSettings s;
  static constexpr std::int32_t kSizes[] = {0, 1, 2, 7, 255, 256, 30000};
  s.MemSize = in.ConsumeBool() ? in.PickValueInArray(kSizes) : in.ConsumeIntegralInRange(0, 300);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  s.FatalValueHigh = flags & 1;
  s.FatalValueLow = (flags >> 1) & 1;
  s.FatalPtrHigh = (flags >> 2) & 1;
  s.FatalPtrLow = (flags >> 3) & 1;
  // Mostly the standard set; sometimes eight bytes of the input, duplicates and the mask
  // character included, as a hand-edited settings file may give.
  if (in.ConsumeIntegralInRange(0, 3) == 0)
    for (char& c : s.Instructions) c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
  return s;
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw;
  FuzzedDataProvider in(data, size);
  const MachineSettings settings = ReadSettings(in);
  const std::string text = in.ConsumeRandomLengthString(2048);

  MachineState start;
  if (PrepareRun(start, text, settings)) return 0;
  start.Executing = true;
  const StepContext ctx(settings);
  const auto length = static_cast<std::int32_t>(start.ProgramText.size());
  // Up to three stops (breakpoints, a cursor target), then the data left steers the move
  // budgets and the input; each engine gets the same sequence.
  std::vector<std::int32_t> stops;
  for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
    stops.push_back(in.ConsumeIntegralInRange<std::int32_t>(0, length + 1));
  std::sort(stops.begin(), stops.end());
  const std::vector<std::uint8_t> steering = in.ConsumeRemainingBytes<std::uint8_t>();
  constexpr std::int64_t kMaxMoves = 300000;

  for (const auto& engine : Engines()) {
    FuzzedDataProvider steer(steering.data(), steering.size());
    MachineState eng = start;
    MachineState ref = start;
    Recorder engHooks(eng);
    Recorder refHooks(ref);
    refHooks.countOutput = engine->ReturnsAfterOutput();
    engine->Prepare(eng, ctx, stops);
    for (int calls = 0; calls < 2000; ++calls) {
      if (!eng.Executing || eng.InstrPos < 1 || eng.InstrPos > length) break;
      if (eng.Paused) {
        // Input as the window's panel gives it: the buffer is filled and the run goes on.
        std::string input = steer.ConsumeRandomLengthString(8);
        if (input.empty()) break;
        eng.Paused = ref.Paused = false;
        eng.InputBuffer = ref.InputBuffer = input;
      }
      if (eng.Moves >= kMaxMoves) break;
      const std::int64_t stop =
          steer.ConsumeBool() ? kMaxMoves
                              : eng.Moves + steer.ConsumeIntegralInRange<std::int64_t>(0, 400);
      engHooks.events = 0;
      engHooks.Act(engine->Run(eng, ctx, engHooks, stop));
      // Stepping, until the same boundary or one where the engine should have stopped.
      refHooks.events = 0;
      do {
        refHooks.Act(ExecuteStep(ref, ctx, refHooks));
        // A step may make no move (a fatal run stopped at its first instruction, an input
        // that waits), so the engine's boundary is known by more than its moves.
      } while (
          (ref.Moves < eng.Moves || (ref.Moves == eng.Moves && (ref.InstrPos != eng.InstrPos ||
                                                                ref.Executing != eng.Executing ||
                                                                ref.Paused != eng.Paused))) &&
          ref.Executing && !ref.Paused && ref.InstrPos >= 1 && ref.InstrPos <= length &&
          ref.Moves < stop && !IsStopAt(ref, stops, ref.InstrPos) && refHooks.events == 0);
      Compare(engine->Name(), eng, engHooks, ref, refHooks);
    }
  }
  return 0;
}
