// Going back in a run: every earlier step boundary, reached from checkpoints and the records of
// typed input and output, against plain stepping with ExecuteStep.
#include <gtest/gtest.h>

#include <random>

#include "machine/FreeRun.h"
#include "machine/NativeRun.h"
#include "machine/RunHistory.h"
#include "tests/machine/Corpus.h"
#include "tests/machine/PreparedMachine.h"

namespace tw {
namespace {

// What a step boundary shows.
struct Seen {
  std::vector<std::uint8_t> tape;
  std::int32_t cellPtr;
  std::int32_t instrPos;
  std::int64_t moves;
  std::size_t output;
  std::string inputBuffer;

  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "InstrPos " << s.instrPos << ", pointer " << s.cellPtr << ", " << s.moves
            << " moves, output " << s.output << ", input left \"" << s.inputBuffer << "\"";
}

// Steps a run as the window does and feeds a history: ExecuteStep for each step, and when an
// input instruction finds no input, what the history replays or else the next typed entry (a
// text whose first byte the cell takes at once, or a number), followed by the comments after it.
class Driver final : public MachineHooks {
 public:
  Driver(const std::string& program, const MachineSettings& settings,
         std::vector<std::string> typed, std::size_t bound, std::int64_t interval)
      : m(Prepared(program, settings)),
        ctx(settings),
        history(bound, interval),
        typed_(std::move(typed)) {
    history.Start(m);
    // As the Trace that starts a run, which only goes over leading comments.
    if (m.ProgramText.front() == MaskChar) ExecuteStep(m, ctx, *this);
  }

  bool OutputChar(std::uint8_t c) override {
    history.RecordOutput(c);
    return true;
  }
  bool FlushOutput() override { return true; }

  // False when the run cannot go on: it ended, failed or ran out of typed input.
  bool Step() {
    if (m.InstrPos < 1 || m.InstrPos > static_cast<std::int32_t>(m.ProgramText.size()))
      return false;
    const StepResult r = ExecuteStep(m, ctx, *this);
    if (r.end == StepEnd::Fatal || r.end == StepEnd::Stopped) return false;
    if (r.end == StepEnd::InputNeeded && !history.ServeInput(m)) {
      if (next_ >= typed_.size()) return false;
      const std::string entry = typed_[next_++];
      m.InputBuffer = entry.substr(1);
      const auto first = static_cast<std::uint8_t>(entry[0]);
      m.Tape[static_cast<std::size_t>(m.CellPtr)] = first;
      ++m.InstrPos;
      history.RecordInput(m, first);
      if (m.InstrPos <= static_cast<std::int32_t>(m.ProgramText.size()) &&
          m.ProgramText[static_cast<std::size_t>(m.InstrPos) - 1] == MaskChar)
        ExecuteStep(m, ctx, *this);
    }
    history.Checkpoint(m);
    return true;
  }

  Seen Now() const {
    return {m.Tape, m.CellPtr, m.InstrPos, m.Moves, history.Output().size(), m.InputBuffer};
  }

  MachineState m;
  StepContext ctx;
  RunHistory history;

 private:
  std::vector<std::string> typed_;
  std::size_t next_ = 0;
};

// A random program over the standard instructions with comments, runs of equal instructions
// and nested loops; brackets always pair.
std::string RandomProgram(std::mt19937& rng, int depth = 0) {
  static const std::string kPlain = "+-<>.,x";
  std::string text;
  const int parts = std::uniform_int_distribution<int>(2, 8)(rng);
  for (int i = 0; i < parts; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 2 && depth < 3) {
      text += "[" + RandomProgram(rng, depth + 1) + "]";
    } else {
      const char c = kPlain[std::uniform_int_distribution<std::size_t>(0, kPlain.size() - 1)(rng)];
      text.append(std::uniform_int_distribution<std::size_t>(1, c == ',' ? 1 : 4)(rng), c);
    }
  }
  return text;
}

std::vector<std::string> RandomInput(std::mt19937& rng) {
  std::vector<std::string> entries;
  for (int i = 0; i < 6; ++i) {
    std::string entry(std::uniform_int_distribution<std::size_t>(1, 3)(rng), 'a');
    for (char& c : entry) c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    entries.push_back(entry);
  }
  return entries;
}

TEST(History, StepBackKStepsEqualsStepForwardNMinusKOnRandomProgramsAndSettings) {
  std::mt19937 rng(20);
  int programs = 0;
  int thinned = 0;
  for (int switches = 0; switches < 16; ++switches) {
    for (const std::int32_t memSize : {3, 7, 300}) {
      for (int round = 0; round < 20; ++round) {
        MachineSettings settings;
        settings.MemSize = memSize;
        settings.FatalValueHigh = switches & 1;
        settings.FatalValueLow = (switches >> 1) & 1;
        settings.FatalPtrHigh = (switches >> 2) & 1;
        settings.FatalPtrLow = (switches >> 3) & 1;
        const std::string program = "x" + RandomProgram(rng);
        const std::vector<std::string> typed = RandomInput(rng);
        // Checkpoints every few moves under a bound that holds only some of them beside the
        // records of the run (measured on a first run without a bound), so that going back
        // thins and restores them as a long run does.
        std::size_t records = 0;
        {
          Driver free(program, settings, typed, RunHistory::kDefaultMemoryBound, 2);
          int steps = 0;
          while (steps < 399 && free.Step()) ++steps;
          records = free.history.RecordBytes();
        }
        const std::size_t bound =
            6 * (sizeof(std::vector<std::uint8_t>) + 64 + memSize + 1) + records;
        Driver d(program, settings, typed, bound, 2);
        std::vector<Seen> forward{d.Now()};
        while (forward.size() < 400 && d.Step()) forward.push_back(d.Now());
        // A fatal step stops the run in the window; here the machine goes back to where it was.
        const Seen& last = forward.back();
        d.m.Tape = last.tape;
        d.m.CellPtr = last.cellPtr;
        d.m.InstrPos = last.instrPos;
        d.m.Moves = last.moves;
        if (d.m.InstrPos > static_cast<std::int32_t>(program.size()) || forward.size() < 2)
          continue;  // ended: nothing is paused to go back from
        ++programs;
        if (d.history.Interval() > 2) ++thinned;
        SCOPED_TRACE("program " + program + ", switches " + std::to_string(switches) +
                     ", memory size " + std::to_string(memSize));
        const std::size_t n = forward.size() - 1;
        for (std::size_t k = 1; k <= n; ++k) {
          ASSERT_TRUE(d.history.StepBack(d.m, d.ctx)) << "back step " << k;
          ASSERT_EQ(d.Now(), forward[n - k]) << "after " << n << " steps and " << k << " back";
          EXPECT_LE(d.history.CheckpointBytes() + d.history.RecordBytes(), bound);
        }
        EXPECT_FALSE(d.history.StepBack(d.m, d.ctx));
        EXPECT_EQ(d.Now(), forward[0]);
        // Forward again from the start: the same states, the typed input replayed.
        for (std::size_t i = 1; i <= n; ++i) {
          ASSERT_TRUE(d.Step());
          ASSERT_EQ(d.Now(), forward[i]) << "forward again, step " << i;
        }
      }
    }
  }
  EXPECT_GT(programs, 300);
  EXPECT_GT(thinned, 100);
}

TEST(History, GoingBackFromTheMiddleAndForwardAgainMeetsTheSameStates) {
  const MachineSettings settings;
  // Typed input, the buffer it leaves, and output, inside a loop.
  const std::string program = "x,[.>,x----------]<[.<]";
  Driver d(program, settings, {"ab", "c", std::string("de\n", 3)}, RunHistory::kDefaultMemoryBound,
           3);
  std::vector<Seen> forward{d.Now()};
  while (d.Step()) forward.push_back(d.Now());
  ASSERT_GT(forward.size(), 20u);
  const std::string output(d.history.Output());
  forward.pop_back();  // the program's end is no pause to go back from
  ASSERT_TRUE(d.history.StepBack(d.m, d.ctx));
  const std::size_t n = forward.size() - 1;
  ASSERT_EQ(d.Now(), forward[n]);
  for (const std::size_t back : {std::size_t{3}, std::size_t{7}, n / 2}) {
    const std::size_t at = n - back;
    for (std::size_t k = 0; k < back; ++k) ASSERT_TRUE(d.history.StepBack(d.m, d.ctx));
    ASSERT_EQ(d.Now(), forward[at]);
    EXPECT_EQ(d.history.Output(), output.substr(0, forward[at].output));
    for (std::size_t i = at + 1; i <= n; ++i) {
      ASSERT_TRUE(d.Step());
      ASSERT_EQ(d.Now(), forward[i]);
    }
  }
}

// Pauses as a free run makes them, for a run stepped by the driver: arriving at a breakpoint,
// or after a step that changed a watched cell.
TEST(History, RunBackLandsOnTheLastEarlierPauseAndOnTheStartWhenThereIsNone) {
  const MachineSettings settings;
  // Position 9 is the '>' in the body of the second loop, which passes three times.
  const std::string program = "+++[->+<]+++[->++<]>.";
  struct Case {
    std::vector<std::int32_t> stops;
    std::vector<Watch> watches;
  };
  const Case cases[] = {
      {{15}, {}},
      {{}, {Watch{1, std::nullopt}}},
      {{}, {Watch{0, std::uint8_t{0}}}},
      {{1, 15}, {Watch{0, std::uint8_t{2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    Driver d(program, settings, {}, RunHistory::kDefaultMemoryBound, 4);
    std::vector<Seen> forward{d.Now()};
    std::vector<std::size_t> pauses;
    std::vector<bool> hits;
    while (d.m.InstrPos < static_cast<std::int32_t>(program.size())) {
      std::vector<std::uint8_t> before = d.m.Tape;
      ASSERT_TRUE(d.Step());
      forward.push_back(d.Now());
      bool hit = false;
      for (const Watch& w : c.watches) {
        const auto cell = static_cast<std::size_t>(w.cell);
        hit = hit || (d.m.Tape[cell] != before[cell] && (!w.value || *w.value == d.m.Tape[cell]));
      }
      if (hit || IsStopAt(d.m, c.stops, d.m.InstrPos)) {
        pauses.push_back(forward.size() - 1);
        hits.push_back(hit);
      }
    }
    ASSERT_GE(pauses.size(), 2u);
    // From the end, back over every pause to the start.
    for (std::size_t i = pauses.size(); i-- > 0;) {
      if (pauses[i] + 1 == forward.size()) continue;  // where it stands
      const auto pause = d.history.RunBack(d.m, d.ctx, c.stops, c.watches);
      ASSERT_TRUE(pause);
      EXPECT_EQ(d.Now(), forward[pauses[i]]) << "pause " << i;
      EXPECT_EQ(pause->hit.has_value(), hits[i]) << "pause " << i;
    }
    const auto start = d.history.RunBack(d.m, d.ctx, c.stops, c.watches);
    ASSERT_TRUE(start);
    EXPECT_EQ(d.Now(), forward[0]);
    EXPECT_FALSE(d.history.RunBack(d.m, d.ctx, c.stops, c.watches));
  }
}

TEST(History, RunBackAlsoLandsWhereTheWindowPausedForAReasonItNoLongerHas) {
  const MachineSettings settings;
  const std::string program = "+>+>+>+>+";
  Driver e(program, settings, {}, RunHistory::kDefaultMemoryBound, 0);
  std::vector<Seen> forward{e.Now()};
  while (e.Step()) forward.push_back(e.Now());
  ASSERT_EQ(forward.size(), 10u);
  // Back to the step before the end, noting pauses at boundaries 3 and 6 on the way forward.
  forward.pop_back();
  ASSERT_TRUE(e.history.StepBack(e.m, e.ctx));
  for (std::size_t k = 0; k < 5; ++k) ASSERT_TRUE(e.history.StepBack(e.m, e.ctx));
  ASSERT_EQ(e.Now(), forward[3]);
  e.history.NotePause(e.m, std::nullopt);
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(e.Step());
  e.history.NotePause(e.m, WatchHit{1, 0, 1});
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(e.Step());
  ASSERT_EQ(e.Now(), forward[8]);
  auto pause = e.history.RunBack(e.m, e.ctx, {}, {});
  ASSERT_TRUE(pause && pause->hit);
  EXPECT_EQ(pause->hit->cell, 1);
  EXPECT_EQ(e.Now(), forward[6]);
  pause = e.history.RunBack(e.m, e.ctx, {}, {});
  ASSERT_TRUE(pause);
  EXPECT_FALSE(pause->hit);
  EXPECT_EQ(e.Now(), forward[3]);
  ASSERT_TRUE(e.history.RunBack(e.m, e.ctx, {}, {}));
  EXPECT_EQ(e.Now(), forward[0]);
}

// The records of output and typed input count against the bound beside the checkpoints, which
// thin to make room for them; once the records alone no longer fit, the run can no longer go
// back, and nothing more is kept.
TEST(History, TheRecordsCountAgainstTheBoundAndARunWhoseRecordsOutgrowItCannotGoBack) {
  MachineSettings settings;
  settings.MemSize = 7;
  const std::size_t bound = 4096;
  struct Case {
    const char* program;
    std::vector<std::string> typed;
  };
  const Case cases[] = {
      {"+[.]", {}},                                                     // output
      {"x,[,x]", std::vector<std::string>(40, std::string(300, 'i'))},  // typed input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Driver d(c.program, settings, c.typed, bound, 2);
    std::vector<Seen> forward{d.Now()};
    bool wentBack = false;
    for (int i = 0; i < 100'000 && d.history.Active(); ++i) {
      ASSERT_TRUE(d.Step());
      forward.push_back(d.Now());
      ASSERT_LE(d.history.CheckpointBytes() + d.history.Output().size(), bound)
          << "after " << d.m.Moves << " moves";
      // Half way, going back still lands where it should.
      if (!wentBack && d.m.Moves >= 1000) {
        wentBack = true;
        const std::size_t n = forward.size() - 1;
        for (std::size_t k = 1; k <= 5; ++k) {
          ASSERT_TRUE(d.history.StepBack(d.m, d.ctx));
          ASSERT_EQ(d.Now(), forward[n - k]);
        }
        for (std::size_t k = 1; k <= 5; ++k) ASSERT_TRUE(d.Step());
        ASSERT_EQ(d.Now(), forward[n]);
      }
    }
    EXPECT_TRUE(wentBack);
    ASSERT_FALSE(d.history.Active()) << "the records outgrew the bound";
    const Seen here = d.Now();
    EXPECT_FALSE(d.history.CanGoBack(d.m));
    EXPECT_FALSE(d.history.StepBack(d.m, d.ctx));
    EXPECT_FALSE(d.history.RunBack(d.m, d.ctx, {}, {}));
    EXPECT_EQ(d.m.Moves, here.moves);
    EXPECT_EQ(d.m.Tape, here.tape);
    // The run goes on, keeping nothing.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(d.Step());
    EXPECT_FALSE(d.history.Active());
    EXPECT_EQ(d.history.CheckpointBytes(), 0u);
    EXPECT_EQ(d.history.Output().size(), 0u);
  }
}

// A checkpoint keeps the cells from the first to the last that is not 0, so a run that uses a
// few cells of a big tape keeps a few bytes a checkpoint; going back puts the zeros around them
// back. With cells in use at both ends the span is the whole tape.
TEST(History, CheckpointsKeepOnlyTheCellsInUseAndGoingBackRestoresTheWholeTape) {
  MachineSettings settings;
  settings.MemSize = 999'999;
  struct Case {
    const char* program;
    const char* where;
    bool few;  // cells kept per checkpoint
  };
  const Case cases[] = {
      {"+>++[->+<]>[-<<+>>]", "from the first cell", true},
      {"<<+++[-<+>]<[->>+<<]", "up to the last cell (the pointer wraps)", true},
      {">>>>>+++[->>+<<]>>[-<+>]<[-]", "in the middle, all 0 again at the end", true},
      {"+<++++++[-<->]", "at both ends", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.where);
    Driver d(std::string("x") + c.program, settings, {}, RunHistory::kDefaultMemoryBound, 2);
    std::vector<Seen> forward{d.Now()};
    while (d.Step()) forward.push_back(d.Now());
    forward.pop_back();  // the end is no pause to go back from
    ASSERT_GT(d.history.CheckpointCount(), 5u);
    if (c.few) {
      EXPECT_LT(d.history.CheckpointBytes(), d.history.CheckpointCount() * 200);
    }
    for (std::size_t k = forward.size(); k-- > 0;) {
      ASSERT_TRUE(d.history.StepBack(d.m, d.ctx));
      ASSERT_EQ(d.Now(), forward[k]) << "back to step " << k;
    }
    EXPECT_FALSE(d.history.StepBack(d.m, d.ctx));
  }
}

class CountOnly final : public MachineHooks {
 public:
  explicit CountOnly(RunHistory* history = nullptr) : history_(history) {}
  bool OutputChar(std::uint8_t c) override {
    if (history_) history_->RecordOutput(c);
    return true;
  }
  bool FlushOutput() override { return true; }

 private:
  RunHistory* history_;
};

// The machine a fresh run has on the first boundary at or after `moves`.
MachineState FreshAt(const std::string& program, const MachineSettings& settings,
                     std::int64_t moves) {
  MachineState m = Prepared(program, settings);
  const StepContext ctx(settings);
  FreeRunEngine engine;
  engine.Compile(m, ctx, {}, NativeWhen::AtOnce);
  CountOnly hooks;
  while (m.Moves < moves) engine.RunUntil(m, ctx, hooks, moves);
  return m;
}

TEST(History, TheMemoryBoundHoldsOnALongRunWhileGoingBackStillWorks) {
  TW_SKIP_WITHOUT_CORPUS();
  const std::string program = Corpus("mandelbrot.b");
  const MachineSettings settings;
  const StepContext ctx(settings);
  MachineState m = Prepared(program, settings);
  // Room for about 40 checkpoints of the 300 cells or so that it uses, one due every 2^16
  // moves: it thins many times.
  const std::size_t bound = std::size_t{40} * 400;
  RunHistory history(bound, std::int64_t{1} << 16);
  history.Start(m);
  FreeRunEngine engine;
  engine.Compile(m, ctx, {}, NativeWhen::AtOnce);
  CountOnly hooks(&history);
  const std::int64_t length = 400'000'000;
  std::size_t most = 0;
  while (m.Moves < length) {
    engine.RunUntil(m, ctx, hooks, std::min(length, m.Moves + 100'000));
    history.Checkpoint(m);
    most = std::max(most, history.CheckpointBytes() + history.RecordBytes());
  }
  EXPECT_LE(most, bound);
  EXPECT_GE(history.CheckpointCount(), 10u);
  EXPECT_GE(history.Interval(), std::int64_t{1} << 22);
  const MachineState end = m;
  const std::size_t output = history.Output().size();

  ASSERT_TRUE(history.StepBack(m, ctx));
  const MachineState back = m;
  EXPECT_LT(back.Moves, end.Moves);
  MachineState fresh = FreshAt(program, settings, back.Moves);
  EXPECT_EQ(fresh.Tape, back.Tape);
  EXPECT_EQ(fresh.CellPtr, back.CellPtr);
  EXPECT_EQ(fresh.InstrPos, back.InstrPos);
  EXPECT_EQ(fresh.Moves, back.Moves);
  // One step forward is where it was.
  ExecuteStep(m, ctx, hooks);
  EXPECT_EQ(m.Moves, end.Moves);
  EXPECT_EQ(m.Tape, end.Tape);
  EXPECT_EQ(m.InstrPos, end.InstrPos);
  EXPECT_EQ(history.Output().size(), output);

  // A breakpoint on the innermost loop's first instruction arrived at often.
  const std::vector<std::int32_t> stops{m.InstrPos};
  ASSERT_TRUE(IsStopAt(m, stops, m.InstrPos));
  const auto pause = history.RunBack(m, ctx, stops, {});
  ASSERT_TRUE(pause);
  EXPECT_EQ(m.InstrPos, end.InstrPos);
  EXPECT_LT(m.Moves, end.Moves);
  fresh = FreshAt(program, settings, m.Moves);
  EXPECT_EQ(fresh.Tape, m.Tape);
  EXPECT_EQ(fresh.Moves, m.Moves);
  EXPECT_LE(history.CheckpointBytes(), bound);
}

}  // namespace
}  // namespace tw
