#include "machine/BatchRun.h"

#include <algorithm>

#include "machine/Execution.h"
#include "machine/NativeRun.h"
#include "machine/Preparation.h"

#include <new>
#include <utility>

namespace tw {

namespace {

class BatchHooks final : public MachineHooks {
 public:
  BatchHooks(BatchIO& io, BatchResult& result) : io_(io), result_(result) {}

  bool OutputChar(std::uint8_t c) override {
    if (Failed()) return false;
    buffer_ += static_cast<char>(c);
    if (buffer_.size() >= kChunk) Drain();
    return !Failed();
  }
  bool FlushOutput() override {
    Drain();
    // A run with watches flushes before each of its pauses, most of them with nothing written
    // since the last.
    if (!Failed() && std::exchange(unflushed_, false)) io_.Flush();
    CheckWritten();
    return !Failed();
  }
  bool Failed() const { return result_.end == BatchResult::End::OutputFailed; }

 private:
  void Drain() {
    if (buffer_.empty()) return;
    io_.Write(buffer_);
    unflushed_ = true;
    buffer_.clear();
    CheckWritten();
  }
  void CheckWritten() {
    if (!io_.WriteFailed() || Failed()) return;
    result_.end = BatchResult::End::OutputFailed;
    result_.message = "Cannot write the output";
  }

  static constexpr std::size_t kChunk = 1 << 16;
  BatchIO& io_;
  BatchResult& result_;
  std::string buffer_;
  bool unflushed_ = false;  // bytes handed to io_ since its last Flush
};

}  // namespace

BatchResult RunBatch(std::string program, const MachineSettings& settings, BatchIO& io, EofMode eof,
                     const BatchPauses& pauses, Engine engine, ExecutionCounts* counts) {
  BatchResult result;
  auto refuse = [&](std::string message) {
    result.end = BatchResult::End::Refused;
    result.message = std::move(message);
    return result;
  };
  MachineState m;
  if (auto refusal = PrepareRun(m, std::move(program), settings)) return refuse(*refusal);
  const StepContext ctx(settings);
  std::vector<std::int32_t> stops = pauses.breakpoints;
  // IsStopAt searches the stops by bisection, so they must be in ascending order.
  std::sort(stops.begin(), stops.end());
  FreeRunEngine compiled(engine);
  ProfileTally tally;
  if (counts) compiled.CountInto(&tally);
  try {
    // Memory that runs out here becomes a refusal, before any instruction has run.
    compiled.Compile(m, ctx, stops, NativeWhen::Hot, pauses.watches);
  } catch (const std::bad_alloc&) {
    return refuse(NotEnoughMemoryToPrepare());
  }
  BatchHooks hooks(io, result);
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  const auto pause = [&](const std::string& reason) {
    if (!pauses.onPause) return;
    // The pause line must follow the output written before it.
    hooks.FlushOutput();
    pauses.onPause(reason, m);
  };
  bool inputEnded = false;
  // A breakpoint on the first instruction is come to before anything runs.
  if (IsStopAt(m, stops, m.InstrPos)) pause("breakpoint");
  // A pause line's flush may find the output failed, too.
  while (!hooks.Failed() && m.InstrPos >= 1 && m.InstrPos <= length) {
    const WatchedRun run = compiled.RunUntil(m, ctx, hooks, kNoStop);
    if (run.step.end == StepEnd::Fatal) {
      result.end = BatchResult::End::Fatal;
      result.message = FatalErrorMessage(run.step.reason);
      break;
    }
    if (run.step.end == StepEnd::Stopped) break;
    // A watch hit skips the breakpoint check below, so a stop that is both is reported once, as
    // the watch.
    if (run.hit) {
      pause(WatchHitText(*run.hit));
      continue;
    }
    if (run.step.end != StepEnd::InputNeeded) {
      if (IsStopAt(m, stops, m.InstrPos)) pause("breakpoint");
      continue;
    }
    // An input instruction found no input: fetch more and let it execute again, so that it
    // counts as the window counts input served from the buffer.
    if (!inputEnded) {
      // An empty piece counts as the end of input, after which ReadMore is not called again.
      if (auto more = io.ReadMore(); more && !more->empty()) {
        m.InputBuffer = std::move(*more);
        continue;
      }
      inputEnded = true;
    }
    // The engine did not execute this input instruction, so its whole step is done here: cell,
    // count, position and moves. With Max at position 5, the cell becomes 255 and the run goes on
    // at 6, one move later; Keep leaves the cell as it was.
    std::uint8_t& cell = m.Tape[static_cast<std::size_t>(m.CellPtr)];
    if (eof == EofMode::Zero) cell = 0;
    if (eof == EofMode::Max) cell = 255;
    compiled.CountStep(m.InstrPos, 1);
    ++m.InstrPos;
    ++m.Moves;
    if (IsStopAt(m, stops, m.InstrPos)) pause("breakpoint");
  }
  // Output short of a full chunk is still in the buffer and gets written here, so even a run that
  // reached its end can turn into OutputFailed.
  hooks.FlushOutput();
  result.moves = m.Moves;
  if (counts) *counts = compiled.Counts();
  return result;
}

}  // namespace tw
