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
  BatchHooks(MachineState& m, BatchIO& io, BatchResult& result) : m_(m), io_(io), result_(result) {}

  void OutputChar(std::uint8_t c) override {
    // The native engine hands over a batch at a time: what follows a failed write in it is
    // dropped as the steps after the failure would never have made it.
    if (result_.end == BatchResult::End::OutputFailed) return;
    buffer_ += static_cast<char>(c);
    if (buffer_.size() >= kChunk) Drain();
  }
  void FlushOutput() override {
    Drain();
    io_.Flush();
    CheckWritten();
  }
  void ShowInputPanel(bool) override {}
  void FatalError(const std::string& reason) override {
    result_.end = BatchResult::End::Fatal;
    result_.message = "Fatal error: " + reason + "! Program stopped.";
    m_.Executing = false;
  }
  void Drain() {
    if (buffer_.empty()) return;
    io_.Write(buffer_);
    buffer_.clear();
    CheckWritten();
  }
  void CheckWritten() {
    if (!io_.WriteFailed() || result_.end == BatchResult::End::OutputFailed) return;
    result_.end = BatchResult::End::OutputFailed;
    result_.message = "Cannot write the output";
    m_.Executing = false;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  MachineState& m_;
  BatchIO& io_;
  BatchResult& result_;
  std::string buffer_;
};

}  // namespace

BatchResult RunBatch(std::string program, const MachineSettings& settings, BatchIO& io, EofMode eof,
                     const BatchPauses& pauses, Engine engine) {
  BatchResult result;
  auto refuse = [&](std::string message) {
    result.end = BatchResult::End::Refused;
    result.message = std::move(message);
    return result;
  };
  if (auto refusal = CheckSource(program, settings.Instructions)) return refuse(*refusal);
  MachineState m;
  if (auto noTape = AllocateTape(m.Tape, settings.MemSize)) return refuse(*noTape);
  const StepContext ctx(settings);
  std::vector<std::int32_t> stops = pauses.breakpoints;
  std::sort(stops.begin(), stops.end());
  FreeRunEngine compiled(engine);
  try {
    m.ProgramText = std::move(program);
    MaskProgram(m.ProgramText, settings.Instructions);
    if (auto unmatched = BuildJumpTable(m.ProgramText, settings.Instructions, m.JumpTable))
      return refuse(*unmatched);
    BuildRunLengths(m.ProgramText, settings.Instructions, m.RunLengths);
    compiled.Compile(m, ctx, stops);
  } catch (const std::bad_alloc&) {
    return refuse(NotEnoughMemoryToPrepare());
  }
  m.InstrPos = 1;
  m.Executing = true;
  BatchHooks hooks(m, io, result);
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
  while (m.Executing && m.InstrPos >= 1 && m.InstrPos <= length) {
    if (pauses.watches.empty()) {
      compiled.Run(m, ctx, hooks, kNoStop, 0);
    } else if (auto hit = RunWatched(m, ctx, hooks, kNoStop, 0, stops, pauses.watches)) {
      pause(WatchHitText(*hit));
      continue;
    }
    if (m.Executing && !m.Paused && IsStopAt(m, stops, m.InstrPos)) pause("breakpoint");
    if (!m.Paused) continue;
    // An input instruction found no input: fetch more and let it execute again, so that it
    // counts as the window counts input served from the buffer.
    m.Paused = false;
    if (!inputEnded) {
      if (auto more = io.ReadMore(); more && !more->empty()) {
        m.InputBuffer = std::move(*more);
        continue;
      }
      inputEnded = true;
    }
    std::uint8_t& cell = m.Tape[static_cast<std::size_t>(m.CellPtr)];
    if (eof == EofMode::Zero) cell = 0;
    if (eof == EofMode::Max) cell = 255;
    ++m.InstrPos;
    ++m.Moves;
    if (IsStopAt(m, stops, m.InstrPos)) pause("breakpoint");
  }
  hooks.FlushOutput();
  result.moves = m.Moves;
  return result;
}

}  // namespace tw
