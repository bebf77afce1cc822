/*
 * Goes back in a run by restoring an earlier saved machine and replaying forward from it. Two
 * cursors, inputs_ and outputAt_, say how much of the recorded input and output lies behind the
 * machine. Restore() sets them back and a replay moves them on without changing the records, so a
 * failed attempt can still return to where it began. New typed input at an earlier point is what
 * cuts the records, through Diverge(). Start() has to come first, because the recording and
 * going-back methods do nothing while there is no checkpoint.
 */
#include "machine/RunHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tw {

namespace {

// Output during a replay was shown before; only its amount matters.
class CountingHooks final : public MachineHooks {
 public:
  // The count is held by reference: the replaying methods pass outputAt_, so the output cursor
  // moves along with the replayed steps.
  explicit CountingHooks(std::int64_t& count) : count_(count) {}
  bool OutputChar(std::uint8_t) override {
    ++count_;
    return true;
  }
  bool FlushOutput() override { return true; }

 private:
  std::int64_t& count_;
};

bool Within(const MachineState& m) {
  return m.InstrPos >= 1 && m.InstrPos <= static_cast<std::int32_t>(m.ProgramText.size());
}

void SkipComments(MachineState& m) {
  while (Within(m) && m.ProgramText[static_cast<std::size_t>(m.InstrPos) - 1] == MaskChar)
    ++m.InstrPos;
}

// The span of the cells that are not 0, [first, last); first == last when all are. A word at a
// time: a checkpoint of a big tape searches all of it.
std::pair<std::size_t, std::size_t> NonZeroSpan(const std::vector<std::uint8_t>& tape) {
  const std::uint8_t* cells = tape.data();
  const auto zeroWord = [cells](std::size_t at) {
    std::uint64_t word;
    // Copying the bytes allows a word to start at any offset, which the backward search needs, as
    // the tape size need not be a multiple of 8.
    std::memcpy(&word, cells + at, sizeof word);
    return word == 0;
  };
  std::size_t first = 0;
  while (first + 8 <= tape.size() && zeroWord(first)) first += 8;
  while (first < tape.size() && cells[first] == 0) ++first;
  if (first == tape.size()) return {first, first};
  // The cell at `first` is not 0, so neither backward loop can run past it. With 20 cells of which
  // only cell 9 is set, `first` goes 8, 9 and `last` goes 20, 12, 10, giving [9, 10).
  std::size_t last = tape.size();
  while (last >= first + 8 && zeroWord(last - 8)) last -= 8;
  while (cells[last - 1] == 0) --last;
  return {first, last};
}

}  // namespace

RunHistory::RunHistory(std::size_t memoryBound, std::int64_t interval)
    : memoryBound_(memoryBound), firstInterval_(interval) {}

void RunHistory::Start(const MachineState& m) {
  Clear();
  // With 64 moves per byte, a tape of up to 262144 cells gets the minimum of 2^24 moves; a larger
  // one gets proportionally more.
  interval_ =
      firstInterval_ > 0
          ? firstInterval_
          : std::max(kMinInterval, static_cast<std::int64_t>(m.Tape.size()) * kMovesPerTapeByte);
  nextCheckpoint_ = interval_;
  // StepBack() looks this many moves back for the previous boundary, so it must not be less than
  // the moves of any single step.
  longestStep_ = 1;
  for (const std::int32_t n : m.RunLengths) longestStep_ = std::max(longestStep_, n);
  // Built by hand instead of with Save(): moves, inputs and tape stay empty, which Restore() turns
  // into a zeroed tape at cell 0.
  Saved start;
  start.instrPos = 1;
  while (start.instrPos <= static_cast<std::int32_t>(m.ProgramText.size()) &&
         m.ProgramText[static_cast<std::size_t>(start.instrPos) - 1] == MaskChar)
    ++start.instrPos;
  checkpoints_.push_back(std::move(start));
  checkpointBytes_ = sizeof(Saved);
}

void RunHistory::Clear() {
  checkpoints_ = {};
  checkpointBytes_ = 0;
  typed_ = {};
  inputs_ = 0;
  std::string().swap(output_);  // assigning an empty string would keep the capacity
  outputAt_ = 0;
  pauses_ = {};
  recordBytes_ = output_.capacity();  // counted whole, so that its growth adds up to it
  plain_.Clear();
  scan_.Clear();
  plainReady_ = scanReady_ = false;
}

void RunHistory::RecordOutput(std::uint8_t c) {
  if (!Active()) return;
  // Going forward again after going back writes what the record holds already.
  if (outputAt_ < static_cast<std::int64_t>(output_.size())) {
    ++outputAt_;
    return;
  }
  const std::size_t capacity = output_.capacity();
  output_ += static_cast<char>(c);
  ++outputAt_;
  // Only a growth of the capacity changes what the record costs, so bytes that fit into the string
  // need no check against the bound.
  if (output_.capacity() != capacity) {
    recordBytes_ += output_.capacity() - capacity;
    Fit();
  }
}

void RunHistory::RecordInput(const MachineState& m, std::uint8_t first) {
  if (!Active()) return;
  // Input typed after going back replaces the recorded future. This must happen before the new
  // entry is added and counted, since Diverge() cuts at the old inputs_.
  if (inputs_ < static_cast<std::int64_t>(typed_.size())) Diverge(m);
  typed_.push_back({m.Moves, first, m.InputBuffer});
  ++inputs_;
  recordBytes_ += Bytes(typed_.back());
  Fit();
}

void RunHistory::NotePause(const MachineState& m, const std::optional<WatchHit>& hit) {
  if (!Active()) return;
  const RunPoint at = Now(m);
  // After going back, later pauses are still in the list, so a new one may belong in the middle. A
  // second pause at the same point only replaces the watch hit and costs no memory.
  auto it = std::lower_bound(pauses_.begin(), pauses_.end(), at,
                             [](const Pause& p, RunPoint q) { return p.at < q; });
  if (it != pauses_.end() && it->at == at)
    it->hit = hit;
  else {
    pauses_.insert(it, Pause{at, hit});
    recordBytes_ += sizeof(Pause);
    Fit();
  }
}

bool RunHistory::ServeInput(MachineState& m) {
  if (inputs_ >= static_cast<std::int64_t>(typed_.size())) return false;
  const Typed& t = typed_[static_cast<std::size_t>(inputs_)];
  // The next recorded input counts only at the move count where it was taken; anywhere else the
  // caller has to treat the input as missing.
  if (t.moves != m.Moves || !Within(m)) return false;
  m.Tape[static_cast<std::size_t>(m.CellPtr)] = t.first;
  ++m.InstrPos;
  SkipComments(m);
  m.InputBuffer = t.rest;
  ++inputs_;
  return true;
}

RunHistory::Saved RunHistory::Save(const MachineState& m) const {
  Saved s;
  s.at = Now(m);
  const auto [first, last] = NonZeroSpan(m.Tape);
  s.tapeFrom = first;
  s.tape.assign(m.Tape.begin() + static_cast<std::ptrdiff_t>(first),
                m.Tape.begin() + static_cast<std::ptrdiff_t>(last));
  s.cellPtr = m.CellPtr;
  s.instrPos = m.InstrPos;
  s.output = outputAt_;
  // The length is enough, because the text itself stays in typed_ and what is left is its tail.
  s.inputLeft = m.InputBuffer.size();
  return s;
}

void RunHistory::Restore(MachineState& m, const Saved& s) {
  std::fill(m.Tape.begin(), m.Tape.end(), std::uint8_t{0});
  std::copy(s.tape.begin(), s.tape.end(), m.Tape.begin() + static_cast<std::ptrdiff_t>(s.tapeFrom));
  m.CellPtr = s.cellPtr;
  m.InstrPos = s.instrPos;
  m.Moves = s.at.moves;
  inputs_ = s.at.inputs;
  outputAt_ = s.output;
  m.OutputBuffer.clear();
  m.InputBuffer.clear();
  if (inputs_ > 0) {
    const std::string& rest = typed_[static_cast<std::size_t>(inputs_) - 1].rest;
    // With a rest of "bcd" and 2 characters left, this gives "cd". The minimum keeps the start
    // position from wrapping below zero.
    m.InputBuffer = rest.substr(rest.size() - std::min(s.inputLeft, rest.size()));
  }
}

void RunHistory::Take(const MachineState& m) {
  Saved saved = Save(m);
  const std::size_t size = sizeof(Saved) + saved.tape.size();
  while (checkpointBytes_ + recordBytes_ + size > memoryBound_ && checkpoints_.size() > 1) Thin();
  // Set after thinning, so that it uses the doubled interval, and before the return below, so that
  // a checkpoint that found no room is not tried again at every boundary.
  nextCheckpoint_ = m.Moves + interval_;
  if (checkpointBytes_ + recordBytes_ + size > memoryBound_) return;
  checkpoints_.push_back(std::move(saved));
  checkpointBytes_ += size;
}

void RunHistory::Thin() {
  interval_ = std::min(interval_ * 2, std::int64_t{1} << 62);
  std::vector<Saved> kept;
  kept.push_back(std::move(checkpoints_.front()));
  checkpointBytes_ = sizeof(Saved) + kept.back().tape.size();
  for (std::size_t i = 1; i < checkpoints_.size(); ++i) {
    // Distances are measured from the last one kept: at 0, 100, 200, 300 and 400 moves with a new
    // interval of 200, those at 0, 200 and 400 stay. A pass may drop nothing, which is why the
    // callers loop.
    if (checkpoints_[i].at.moves - kept.back().at.moves < interval_) continue;
    kept.push_back(std::move(checkpoints_[i]));
    checkpointBytes_ += sizeof(Saved) + kept.back().tape.size();
  }
  checkpoints_ = std::move(kept);
}

void RunHistory::MakeRoom() {
  while (checkpointBytes_ + recordBytes_ > memoryBound_ && checkpoints_.size() > 1) Thin();
  if (checkpointBytes_ + recordBytes_ > memoryBound_) Clear();
}

const RunHistory::Saved& RunHistory::Before(RunPoint p) const {
  // Finds the first checkpoint after `p` and takes the one in front of it, so one exactly at `p`
  // is chosen. The list must not be empty.
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), p,
                             [](RunPoint q, const Saved& s) { return q < s.at; });
  return it == checkpoints_.begin() ? checkpoints_.front() : *std::prev(it);
}

void RunHistory::Diverge(const MachineState& m) {
  const RunPoint at = Now(m);
  for (std::size_t i = static_cast<std::size_t>(inputs_); i < typed_.size(); ++i)
    recordBytes_ -= Bytes(typed_[i]);
  typed_.resize(static_cast<std::size_t>(inputs_));
  output_.resize(static_cast<std::size_t>(outputAt_));  // keeps its capacity
  const auto later = std::upper_bound(pauses_.begin(), pauses_.end(), at,
                                      [](RunPoint q, const Pause& p) { return q < p.at; });
  recordBytes_ -= static_cast<std::size_t>(pauses_.end() - later) * sizeof(Pause);
  pauses_.erase(later, pauses_.end());
  // These must go together with the typed entries, as Restore() looks up typed_ by the
  // checkpoint's input count. The start is never removed.
  while (checkpoints_.size() > 1 && checkpoints_.back().at > at) {
    checkpointBytes_ -= sizeof(Saved) + checkpoints_.back().tape.size();
    checkpoints_.pop_back();
  }
  nextCheckpoint_ = checkpoints_.back().at.moves + interval_;
}

void RunHistory::Ready(FreeRunEngine& engine, const MachineState& m, const StepContext& ctx,
                       const std::vector<std::int32_t>& stops, const std::vector<Watch>& watches) {
  // Going back replays from checkpoints of any age, so the native code is made at once.
  engine.Compile(m, ctx, stops, NativeWhen::AtOnce, watches);
}

bool RunHistory::StepOnce(MachineState& m, const StepContext& ctx) {
  CountingHooks hooks(outputAt_);
  const StepResult r = ExecuteStep(m, ctx, hooks);
  if (r.end == StepEnd::InputNeeded) return ServeInput(m);
  return r.end == StepEnd::Continue || r.end == StepEnd::Output;
}

bool RunHistory::Paced(const MachineState& m, std::int64_t& pace) {
  if (m.Moves < pace) return true;
  pace = m.Moves + kReplayStretch;
  return !goOn_ || goOn_();
}

bool RunHistory::RunToMoves(MachineState& m, const StepContext& ctx, std::int64_t moves) {
  CountingHooks hooks(outputAt_);
  std::int64_t pace = m.Moves + kReplayStretch;
  // Stops at the first boundary that reaches `moves`, which may lie beyond it when a step makes
  // several moves. Inputs typed exactly there are left to the caller.
  while (m.Moves < moves) {
    if (!Within(m)) return false;
    const WatchedRun run = plain_.RunUntil(m, ctx, hooks, std::min(moves, pace));
    if (run.step.end == StepEnd::InputNeeded) {
      if (!ServeInput(m)) return false;
    } else if (run.step.end != StepEnd::Continue && run.step.end != StepEnd::Output) {
      return false;
    }
    if (!Paced(m, pace)) return false;
  }
  return true;
}

bool RunHistory::Advance(MachineState& m, const StepContext& ctx, RunPoint target,
                         std::optional<Pause>* found, RunPoint limit) {
  FreeRunEngine& engine = found ? scan_ : plain_;
  CountingHooks hooks(outputAt_);
  const auto note = [&](const std::optional<WatchHit>& hit) {
    // Each match overwrites the one before, so the last remains. The strict limit keeps RunBack()
    // from finding the point it started from.
    if (found && Now(m) < limit && (hit || IsStopAt(m, scanStops_, m.InstrPos)))
      *found = Pause{Now(m), hit};
  };
  std::int64_t pace = m.Moves + kReplayStretch;
  while (Now(m) < target) {
    if (!Within(m)) return false;
    // Only typed inputs lie between here and the target.
    if (m.Moves >= target.moves) {
      if (!StepOnce(m, ctx)) return false;
      note(std::nullopt);
      continue;
    }
    // A stretch may end anywhere: every boundary where the engine returns is one a stepped run
    // passes, so a stop seen there is one.
    const WatchedRun run = engine.RunUntil(m, ctx, hooks, std::min(target.moves, pace));
    if (run.step.end == StepEnd::InputNeeded) {
      if (!ServeInput(m)) return false;
    } else if (run.step.end != StepEnd::Continue && run.step.end != StepEnd::Output) {
      return false;
    }
    note(run.hit);
    if (!Paced(m, pace)) return false;
  }
  // A step that jumped over the target also ends the loop, so the exact point is compared.
  return Now(m) == target;
}

// On failure the machine stays wherever the replay ended; the callers put it back from their own
// Save().
bool RunHistory::GoTo(MachineState& m, const StepContext& ctx, RunPoint target) {
  if (!plainReady_) {
    Ready(plain_, m, ctx, {}, {});
    plainReady_ = true;
  }
  Restore(m, Before(target));
  return Advance(m, ctx, target);
}

bool RunHistory::StepBack(MachineState& m, const StepContext& ctx) {
  const RunPoint now = Now(m);
  if (!Active() || now <= checkpoints_.front().at) return false;
  const Saved here = Save(m);
  bool reached = false;
  // Nothing has moved since that input was taken, so the previous boundary has the same moves and
  // one input less.
  if (inputs_ > 0 && typed_[static_cast<std::size_t>(inputs_) - 1].moves == m.Moves) {
    // The last step took a typed input.
    reached = GoTo(m, ctx, {now.moves, now.inputs - 1});
  } else {
    // The last step made moves, at most a whole run of instructions: the boundary before it
    // lies past the first boundary at or after `from`. Find it by stepping from there.
    const std::int64_t from = std::max<std::int64_t>(0, now.moves - longestStep_);
    // No boundary need lie exactly at `from`, so GoTo() is aimed at a checkpoint, which it can hit
    // exactly, and RunToMoves() covers the rest.
    reached = GoTo(m, ctx, Before({from, now.inputs}).at) && RunToMoves(m, ctx, from);
    if (reached) {
      const Saved near = Save(m);
      std::int64_t steps = 0;
      // Which boundary is the last before `now` shows only once it is passed, so the steps are
      // counted first and then repeated less one. From 962 moves by way of 975 to 1000 makes 2
      // steps; repeating 1 ends at 975.
      while (reached && Now(m) < now) {
        reached = StepOnce(m, ctx);
        ++steps;
      }
      reached = reached && Now(m) == now && steps > 0;
      if (reached) {
        Restore(m, near);
        for (std::int64_t i = 0; reached && i + 1 < steps; ++i) reached = StepOnce(m, ctx);
      }
    }
  }
  if (!reached) Restore(m, here);
  return reached;
}

std::optional<RunHistory::Pause> RunHistory::RunBack(MachineState& m, const StepContext& ctx,
                                                     const std::vector<std::int32_t>& stops,
                                                     const std::vector<Watch>& watches) {
  const RunPoint now = Now(m);
  if (!Active() || now <= checkpoints_.front().at) return std::nullopt;
  const Saved here = Save(m);
  // The pauses the window made on the way here.
  std::optional<Pause> best;
  auto it = std::lower_bound(pauses_.begin(), pauses_.end(), now,
                             [](const Pause& p, RunPoint q) { return p.at < q; });
  if (it != pauses_.begin()) best = *std::prev(it);
  // And those it would make now: the stretches between checkpoints are replayed from the latest
  // backwards until one holds such a boundary.
  if (!stops.empty() || !watches.empty()) {
    if (!scanReady_ || stops != scanStops_ || watches != scanWatches_) {
      scanStops_ = stops;
      scanWatches_ = watches;
      Ready(scan_, m, ctx, scanStops_, scanWatches_);
      scanReady_ = true;
    }
    // The first checkpoint not before `now`; the loop steps back from it, so the first stretch has
    // some length even when a checkpoint lies exactly at `now`.
    auto segment = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), now,
                                    [](const Saved& s, RunPoint q) { return s.at < q; });
    RunPoint end = now;
    while (segment != checkpoints_.begin()) {
      --segment;
      // A recorded pause at or after the end of this stretch is later than anything the stretch
      // could add.
      if (best && best->at >= end) break;
      Restore(m, *segment);
      std::optional<Pause> found;
      if (!Advance(m, ctx, end, &found, now)) {
        Restore(m, here);
        return std::nullopt;
      }
      if (found && (!best || best->at < found->at)) best = found;
      // Later stretches held nothing, so a find here is the latest. Otherwise the stretch's own
      // start is still unchecked, and the next one back covers it as its end.
      if (found || (best && best->at >= segment->at)) break;
      end = segment->at;
    }
  }
  const Pause target = best.value_or(Pause{checkpoints_.front().at, std::nullopt});
  // The scan ran on past the boundary it noted, so the machine has to be brought there again.
  if (!GoTo(m, ctx, target.at)) {
    Restore(m, here);
    return std::nullopt;
  }
  return target;
}

}  // namespace tw
