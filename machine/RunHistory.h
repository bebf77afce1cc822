#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Debugging.h"
#include "machine/Execution.h"
#include "machine/MachineState.h"
#include "machine/NativeRun.h"

namespace tw {

// A step boundary of one run: the moves made so far and the inputs typed into the input panel so
// far. Every step adds moves except a typed input, which adds none and counts here instead, so
// along a run both only grow, the pair names one boundary, and its order is the run's order.
// (The start names the boundary after the comments before the first instruction.)
struct RunPoint {
  std::int64_t moves = 0;
  std::int64_t inputs = 0;

  auto operator<=>(const RunPoint&) const = default;
};

// What a run has done so far, kept so that it can go back: checkpoints of the machine, the input
// typed, the output written and the points where the window paused. The machine is deterministic
// for a given input, so any earlier boundary is reached by restoring the nearest checkpoint
// before it and running forward exactly to it on the free-run engine, which returns exactly at
// the first step boundary that reaches its move limit.
//
// Contract with the run's driver:
// - Start() once the run is prepared (before its first step); Clear() when it ends, which gives
//   every checkpoint back.
// - Going forward, it hands over everything the machine does besides its steps: each output byte
//   handed to the hooks (RecordOutput), each input the user typed once the machine has taken it
//   (RecordInput), each point where a free run paused (NotePause). It calls Checkpoint() at step
//   boundaries it comes to anyway (where the free run returns, after a debug step); that is one
//   comparison unless a checkpoint is due.
// - An input instruction that finds no input is first offered to ServeInput(): after going back,
//   the input typed before is replayed from the record and never asked for again.
// - StepBack() and RunBack() leave the machine exactly as stepping with ExecuteStep had it at the
//   earlier boundary: Tape, CellPtr, InstrPos, Moves and InputBuffer; OutputBuffer is emptied and
//   Output() is the output written up to there. Going forward from there is an ordinary run that
//   meets the same states.
//
// Memory: the checkpoints and the records (typed input, output, pauses) take at most
// `memoryBound` bytes together. A checkpoint is taken once the run has made `interval` moves
// since the last one; when the next one or a growing record would not fit, the interval doubles
// and the checkpoints closer together than it are dropped, so they stay evenly spread over the
// run and a step back replays about one interval at most. The start is always kept (as a tape
// of zeros, which costs nothing). The records must reach back to the start, so once they alone
// outgrow the bound the run can no longer go back: everything is given back and nothing more
// is kept (Active() is false) until the next Start().
class RunHistory {
 public:
  static constexpr std::size_t kDefaultMemoryBound = std::size_t{256} << 20;
  // The least first interval; a bigger tape gets a longer one, so that copying it costs at most
  // a few percent of the steps between two copies.
  static constexpr std::int64_t kMinInterval = std::int64_t{1} << 24;
  static constexpr std::int64_t kMovesPerTapeByte = 64;

  // Going back replays in stretches of this many moves; a fraction of a millisecond to some on
  // the free-run engine.
  static constexpr std::int64_t kReplayStretch = std::int64_t{1} << 22;

  // `interval` 0: chosen from the tape at Start().
  explicit RunHistory(std::size_t memoryBound = kDefaultMemoryBound, std::int64_t interval = 0);

  // Asked between two stretches of a replay in StepBack and RunBack; false gives the going back
  // up, which then leaves the machine where it was. It must leave the machine and this history
  // alone.
  void PaceWith(std::function<bool()> goOn) { goOn_ = std::move(goOn); }

  // `m` is prepared for a run: ProgramText, its tables and a zeroed tape.
  void Start(const MachineState& m);
  void Clear();
  bool Active() const { return !checkpoints_.empty(); }

  void RecordOutput(std::uint8_t c);
  // The machine has just taken `first` into its cell and stepped past the input instruction, with
  // the rest of the typed text (if any) left in InputBuffer.
  void RecordInput(const MachineState& m, std::uint8_t first);
  // `hit`: the watch that made the pause, if one did.
  void NotePause(const MachineState& m, const std::optional<WatchHit>& hit);
  void Checkpoint(const MachineState& m) {
    if (m.Moves >= nextCheckpoint_ && Active()) Take(m);
  }

  // At an input instruction without input: when the run has been here before, does what the
  // user's input did then and returns true. Like the step after a typed input, it also goes
  // over the comments that follow, so that the machine stands where a step begins.
  bool ServeInput(MachineState& m);

  // To the boundary before the last step; false (nothing changes) at the start.
  bool StepBack(MachineState& m, const StepContext& ctx);
  // To the last earlier boundary where the window paused in a free run, or where one would pause
  // now: arriving at one of the breakpoints `stops` (sorted), or after a step that fired one of
  // `watches`; else to the start. Returns the pause it went to (with the watch that made it, if
  // one did), nothing when the machine is at the start already. With breakpoints or watches it
  // replays the stretches between checkpoints from the latest backwards until one holds such a
  // point: as long as the run back to it, the whole run when there is none.
  struct Pause {
    RunPoint at;
    std::optional<WatchHit> hit;
  };
  std::optional<Pause> RunBack(MachineState& m, const StepContext& ctx,
                               const std::vector<std::int32_t>& stops,
                               const std::vector<Watch>& watches);

  // Whether StepBack and RunBack have an earlier boundary to go to from the machine's point.
  bool CanGoBack(const MachineState& m) const {
    return Active() && checkpoints_.front().at < Now(m);
  }
  RunPoint Now(const MachineState& m) const { return {m.Moves, inputs_}; }
  // The output written up to the machine's point.
  std::string_view Output() const { return std::string_view(output_).substr(0, outputAt_); }

  std::size_t CheckpointCount() const { return checkpoints_.size(); }
  std::size_t CheckpointBytes() const { return checkpointBytes_; }
  std::size_t RecordBytes() const { return recordBytes_; }
  std::int64_t Interval() const { return interval_; }

 private:
  struct Saved {
    RunPoint at;
    // The cells from `tapeFrom` to the last that is not 0; the others are 0. A run on a big
    // tape mostly uses a small part of it, and fresh memory costs more than the copy.
    std::vector<std::uint8_t> tape;
    std::size_t tapeFrom = 0;
    std::int32_t cellPtr = 0;
    std::int32_t instrPos = 0;
    std::int64_t output = 0;
    std::size_t inputLeft = 0;  // of the last typed input, still in InputBuffer
  };
  struct Typed {
    std::int64_t moves;  // where it was taken
    std::uint8_t first;
    std::string rest;
  };
  Saved Save(const MachineState& m) const;
  void Restore(MachineState& m, const Saved& s);
  void Take(const MachineState& m);
  void Thin();
  // Thins the checkpoints until the records fit beside them, or gives everything up.
  void Fit() {
    if (checkpointBytes_ + recordBytes_ > memoryBound_) MakeRoom();
  }
  void MakeRoom();
  static std::size_t Bytes(const Typed& t) { return sizeof(Typed) + t.rest.size(); }
  // The latest checkpoint at or before `p`.
  const Saved& Before(RunPoint p) const;
  // Forgets what lies after the machine's point: the run has gone another way.
  void Diverge(const MachineState& m);

  // One step as the window would take it, a typed input from the record included.
  bool StepOnce(MachineState& m, const StepContext& ctx);
  // Runs forward from the machine's point to `target`, a later boundary of the recorded run.
  // With `found`, on the scan engine: also notes there the last boundary before `limit`, after
  // the machine's point, where its breakpoints or watches would pause. False when the record
  // does not lead there (it always should).
  bool Advance(MachineState& m, const StepContext& ctx, RunPoint target,
               std::optional<Pause>* found = nullptr, RunPoint limit = {});
  // After a stretch of a replay (`pace` the moves where it ends): asks goOn_, and moves `pace`
  // on. False when the going back is given up.
  bool Paced(const MachineState& m, std::int64_t& pace);
  bool RunToMoves(MachineState& m, const StepContext& ctx, std::int64_t moves);
  bool GoTo(MachineState& m, const StepContext& ctx, RunPoint target);
  static void Ready(FreeRunEngine& engine, const MachineState& m, const StepContext& ctx,
                    const std::vector<std::int32_t>& stops, const std::vector<Watch>& watches);

  std::function<bool()> goOn_;
  std::size_t memoryBound_;
  std::int64_t firstInterval_;
  std::int64_t interval_ = kMinInterval;
  std::int64_t nextCheckpoint_ = 0;
  std::int32_t longestStep_ = 1;
  std::vector<Saved> checkpoints_;
  std::size_t checkpointBytes_ = 0;

  std::vector<Typed> typed_;
  std::int64_t inputs_ = 0;  // of typed_, taken by the machine so far
  std::string output_;
  std::int64_t outputAt_ = 0;    // of output_, written by the machine so far
  std::vector<Pause> pauses_;    // sorted
  std::size_t recordBytes_ = 0;  // of typed_, output_ (its capacity) and pauses_

  // Replays without stops, and scans with the breakpoints and watches of the last Run back.
  FreeRunEngine plain_;
  FreeRunEngine scan_;
  bool plainReady_ = false;
  bool scanReady_ = false;
  std::vector<std::int32_t> scanStops_;
  std::vector<Watch> scanWatches_;
};

}  // namespace tw
