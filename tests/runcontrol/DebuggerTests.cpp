// Breakpoints, Step over and watched cells through run control, against a recording fake of
// the window and against plain stepping.
#include <gtest/gtest.h>

#include "machine/Preparation.h"
#include "runcontrol/RunControl.h"
#include "tests/machine/PreparedMachine.h"
#include "tests/runcontrol/FakeRunView.h"

namespace tw {
namespace {

class NoHooks final : public MachineHooks {
 public:
  bool OutputChar(std::uint8_t) override { return true; }
  bool FlushOutput() override { return true; }
};

// The machine as stepping with ExecuteStep has it each time InstrPos arrives at `pos`.
std::vector<MachineState> Arrivals(const std::string& program, std::int32_t pos) {
  const MachineSettings settings;
  MachineState m = Prepared(program, settings);
  const StepContext ctx(settings);
  NoHooks hooks;
  std::vector<MachineState> seen;
  while (m.InstrPos >= 1 && m.InstrPos <= static_cast<std::int32_t>(program.size())) {
    ExecuteStep(m, ctx, hooks);
    if (m.InstrPos == pos) seen.push_back(m);
  }
  return seen;
}

struct Debugger : ::testing::Test {
  MachineSettings settings;
  MachineState state;
  FakeRunView view;
  RunControl run{state, settings, view};

  // Paused as a debug step shows it, with the next instruction at `pos`.
  void ExpectPausedAt(std::int32_t pos) {
    EXPECT_TRUE(state.Executing);
    EXPECT_TRUE(state.Paused);
    EXPECT_EQ(state.InstrPos, pos);
    EXPECT_EQ(view.caption, "Tapewright (Debugging)");
    EXPECT_EQ(view.selectionStart, pos - 1);
    EXPECT_EQ(view.selectionLength, 1);
    EXPECT_EQ(view.memoryRows, 32768);
    EXPECT_EQ(view.currentCell, state.CellPtr);
    EXPECT_EQ(view.panels[2], std::to_string(state.Moves) + " moves");
  }
  void ExpectSameMachine(const MachineState& ref) {
    EXPECT_EQ(state.InstrPos, ref.InstrPos);
    EXPECT_EQ(state.CellPtr, ref.CellPtr);
    EXPECT_EQ(state.Moves, ref.Moves);
    EXPECT_EQ(state.Tape, ref.Tape);
  }
};

// A Profile run counts every step it takes, whether the free run takes it, a Trace while it is
// paused at a breakpoint, or the one-at-a-time steps of a watched run; the profile comes when it
// stops and goes when the next run starts.
TEST_F(Debugger, AProfileRunCountsThroughBreakpointsTracesAndWatches) {
  const std::string program = "+++[->+<]+++[->++<]>.";
  view.editorText = program;
  std::vector<std::int64_t> stepped(program.size() + 1, 0);
  {
    MachineState m = Prepared(program, settings);
    const StepContext ctx(settings);
    NoHooks hooks;
    while (m.InstrPos >= 1 && m.InstrPos <= static_cast<std::int32_t>(program.size())) {
      const std::int32_t pos = m.InstrPos;
      const std::int64_t before = m.Moves;
      ExecuteStep(m, ctx, hooks);
      for (std::int64_t k = 0; k < m.Moves - before; ++k)
        ++stepped[static_cast<std::size_t>(pos + k)];
    }
  }
  run.SetBreakpoints({15});
  run.Profile();
  ExpectPausedAt(15);
  run.Trace();
  run.Trace();
  EXPECT_FALSE(view.profile) << "no profile while the run is paused";
  run.SetBreakpoints({});
  run.AddWatch({1, std::uint8_t{7}});
  run.Run();
  EXPECT_EQ(view.pauseReason, "Paused: cell 1 changed from 5 to 7");
  run.ClearWatches();
  run.Run();
  ASSERT_FALSE(state.Executing);
  ASSERT_TRUE(view.profile);
  EXPECT_EQ(view.panels[2], "43 moves");
  EXPECT_EQ(view.profile->moves, 43);
  EXPECT_EQ(view.profile->counts.Total(), 43);
  for (std::size_t pos = 1; pos < stepped.size(); ++pos)
    EXPECT_EQ(view.profile->counts.CountAt(static_cast<std::int32_t>(pos)), stepped[pos])
        << "position " << pos;
  ASSERT_EQ(view.profile->loops.size(), 2u);
  EXPECT_EQ(LoopLine(view.profile->loops[0]), "loop 1:13 passes 3 moves 19 share 44.19%");
  EXPECT_EQ(LoopLine(view.profile->loops[1]), "loop 1:4 passes 3 moves 16 share 37.21%");
  run.Run();
  EXPECT_FALSE(view.profile) << "a new run takes the profile away";
}

TEST_F(Debugger, GoingBackEndsAProfileRunWhichThenShowsNoProfile) {
  view.editorText = "+++[->+<]+++[->++<]>.";
  run.SetBreakpoints({15});
  run.Profile();
  ExpectPausedAt(15);
  run.RunBack();  // to the start, and a second one has nowhere to go
  run.RunBack();
  ExpectPausedAt(1);
  EXPECT_EQ(state.Moves, 0);
  EXPECT_EQ(view.pauseReason, "Profile ended: the run went back");
  run.SetBreakpoints({});
  run.Run();
  ASSERT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "43 moves");
  EXPECT_FALSE(view.profile) << "counts of a run that went back would not add up to its moves";
}

TEST_F(Debugger, ABreakpointInsideALoopPausesBeforeItOnEveryPass) {
  // Position 15 is the '>' of the second loop's body; the first loop stays a folded form.
  const std::string program = "+++[->+<]+++[->++<]>.";
  view.editorText = program;
  run.SetBreakpoints({15});
  const auto expected = Arrivals(program, 15);
  ASSERT_EQ(expected.size(), 3u);
  for (const auto& ref : expected) {
    run.Run();
    ExpectPausedAt(15);
    ExpectSameMachine(ref);
    EXPECT_EQ(view.pane, "");
  }
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "\x09");
  EXPECT_EQ(view.panels[2], "43 moves");
}

TEST_F(Debugger, ARunFromTheStartPausesOnAMarkedFirstInstructionAndAResumedOneGoesOver) {
  view.editorText = "+>+";
  run.SetBreakpoints({1, 3});
  run.Run();
  ExpectPausedAt(1);
  EXPECT_EQ(state.Moves, 0);
  run.Run();
  ExpectPausedAt(3);
  EXPECT_EQ(state.Moves, 2);
  run.Run();
  EXPECT_FALSE(state.Executing);

  // A debug step onto a breakpoint, then Run: the marked instruction executes.
  run.Trace();
  run.Trace();
  run.Trace();
  EXPECT_EQ(state.InstrPos, 3);
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "3 moves");
}

TEST_F(Debugger, BreakpointsWinOverRunToCursorAndChangeDuringAPause) {
  // The caret after the first '+' of the last run aims Run to cursor there; the breakpoint
  // before it comes first.
  view.editorText = "++++ > +++ > ++ .";
  view.selectionStart = 14;
  run.SetBreakpoints({8});
  run.RunToCursor();
  ExpectPausedAt(8);
  EXPECT_EQ(state.CursorTarget, 14);
  // Marked while paused: the run in progress stops there too.
  run.SetBreakpoints({8, 12});
  run.Run();
  ExpectPausedAt(12);
  run.SetBreakpoints({});
  run.Run();
  ExpectPausedAt(17);  // Run to cursor's pause: its instruction executed, '.' next
  run.Run();
  EXPECT_FALSE(state.Executing);
}

TEST_F(Debugger, AMarkNotOnAStepsFirstInstructionIsNeverArrivedAt) {
  // Inside a run of equal instructions, and on a comment.
  view.editorText = "+++ x +";
  run.SetBreakpoints({2, 5});
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "4 moves");
}

TEST_F(Debugger, InputEnteredInAFreeRunArrivesAtAMarkedInstructionAfterIt) {
  view.editorText = ",+.";
  run.SetBreakpoints({2});
  run.Run();
  ASSERT_TRUE(view.inputPanelShown);
  run.SubmitInput("A", "", false);
  ExpectPausedAt(2);
  EXPECT_EQ(state.Tape[0], 'A');
}

TEST_F(Debugger, StepOverRunsTheWholeLoopAndPausesAfterIt) {
  // Nested loops; the comment after the outer loop's end is skipped to the next instruction.
  const std::string program = "++[>+++[>+<-]<-] x >>.";
  view.editorText = program;
  run.Trace();
  run.Trace();
  ExpectPausedAt(3);
  run.StepOver();
  ExpectPausedAt(20);
  ExpectSameMachine(Arrivals(program, 20).front());
  EXPECT_EQ(state.Tape[2], 6);
  // Not on a loop start, it traces.
  run.StepOver();
  ExpectPausedAt(22);
  EXPECT_EQ(state.Moves, Arrivals(program, 22).front().Moves);
}

TEST_F(Debugger, StepOverASkippedLoopTakesOneStep) {
  view.editorText = "[->+<]+";
  run.Trace();
  ExpectPausedAt(1);
  run.StepOver();
  ExpectPausedAt(7);
  EXPECT_EQ(state.Moves, 1);
  // The last loop of the program: stepping over it ends the run.
  view.editorText = "+[-]";
  run.Reset();
  run.Trace();
  run.Trace();
  run.StepOver();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "4 moves");
}

TEST_F(Debugger, StepOverPausesAtABreakpointInsideTheLoopAndForgetsItsTarget) {
  const std::string program = "++[>+<-]>.";
  view.editorText = program;
  run.SetBreakpoints({5});
  run.Trace();
  run.Trace();
  ExpectPausedAt(3);
  run.StepOver();
  ExpectPausedAt(5);
  ExpectSameMachine(Arrivals(program, 5).front());
  run.SetBreakpoints({});
  // The step over ended at the breakpoint: Run now goes on to the end.
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "\x02");
}

TEST_F(Debugger, AWatchPausesAfterTheWholeRunThatChangedTheCell) {
  const std::string program = ">+++++<+>>";
  view.editorText = program;
  run.AddWatch({1, std::nullopt});
  run.Run();
  // After the run of five: the '<' is next, as stepping has it.
  ExpectPausedAt(7);
  ExpectSameMachine(Arrivals(program, 7).front());
  EXPECT_EQ(view.pauseReason, "Paused: cell 1 changed from 0 to 5");
  run.Run();
  EXPECT_EQ(view.pauseReason, "");
  EXPECT_FALSE(state.Executing);
}

TEST_F(Debugger, AWatchOnAValueFiresOnlyWhenAStepEndsOnIt) {
  // A run passing over 3 does not count; single steps landing on it do, also coming down.
  view.editorText = "+++++ - - + - -";
  run.AddWatch({0, std::uint8_t{3}});
  run.Run();
  ExpectPausedAt(11);
  EXPECT_EQ(view.pauseReason, "Paused: cell 0 changed from 4 to 3");
  run.Run();
  ExpectPausedAt(15);
  EXPECT_EQ(view.pauseReason, "Paused: cell 0 changed from 4 to 3");
  // A second watch on the cell replaces the first; cleared, the run goes to its end.
  run.AddWatch({0, std::uint8_t{2}});
  EXPECT_EQ(run.Watches().size(), 1u);
  run.ClearWatches();
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "10 moves");
}

TEST_F(Debugger, APointerWatchPausesWhenAStepEndsOnTheCellFromElsewhere) {
  // The run of three passes over cell 2 without a pause; arriving on it singly pauses, staying
  // on it (a cell change) does not; a cell watch on the same cell is a watch of its own.
  const std::string program = ">>>< + <> >";
  view.editorText = program;
  run.AddWatch({2, std::nullopt, true});
  run.AddWatch({2, std::nullopt});
  EXPECT_EQ(run.Watches().size(), 2u);
  run.Run();
  ExpectPausedAt(6);
  ExpectSameMachine(Arrivals(program, 6).front());
  EXPECT_EQ(view.pauseReason, "Paused: pointer reached cell 2 from cell 3");
  run.Run();
  ExpectPausedAt(8);
  EXPECT_EQ(view.pauseReason, "Paused: cell 2 changed from 0 to 1");
  run.Run();
  ExpectPausedAt(11);
  EXPECT_EQ(view.pauseReason, "Paused: pointer reached cell 2 from cell 1");
  // A second pointer watch on the cell replaces the first.
  run.AddWatch({2, std::nullopt, true});
  EXPECT_EQ(run.Watches().size(), 2u);
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.panels[2], "8 moves");
}

TEST_F(Debugger, AWatchedRunStillYieldsAndResets) {
  view.editorText = "+[>+<+]";
  view.tickStep = RunControl::kYieldIntervalMs;
  run.AddWatch({5, std::nullopt});
  view.onEvents = [&] {
    if (view.yields == 3) run.Reset();
  };
  run.Run();
  EXPECT_EQ(view.yields, 3);
  EXPECT_FALSE(state.Executing);
}

// A run that slows down, after a long fast part, to steps done one by one (the passes of a loop
// that writes a watched cell) yields within thousands of steps, not after the hundred million
// moves that the clock's reads had grown apart to while it stood still.
TEST_F(Debugger, ARunThatSlowsDownToSingleStepsStillYieldsSoon) {
  const std::string fast = "-[>-[>-[-]<-]<-]";
  view.editorText = fast;
  run.Run();
  const std::int64_t fastMoves = std::stoll(view.panels[2]);
  view.editorText = fast + ">>>>+[>++<]";
  run.AddWatch({5, 7});  // never: the cell takes even values only
  // The clock stands still in the fast part and moves on 5 ms at each read after it.
  view.onTick = [&] {
    if (state.InstrPos > static_cast<std::int32_t>(fast.size())) view.ticks += 5;
  };
  std::int64_t movesAtYield = -1;
  view.onEvents = [&] {
    movesAtYield = state.Moves;
    run.Reset();
  };
  run.Run();
  EXPECT_GT(movesAtYield, fastMoves);
  EXPECT_LT(movesAtYield, fastMoves + 1000000);
}

// What the window shows at a pause.
struct Shown {
  MachineState machine;
  std::string caption, moves, pane, reason;
  std::int64_t selectionStart, currentCell;
  bool inputPanel;
};

TEST_F(Debugger, RunBackGoesOverTheWatchPausesToTheStartAndForwardAgainReplaysTheInput) {
  // Reads a character in a free run and prints it, then counts it up three times into cell 0.
  view.editorText = ",.>+++[-<+>]<.";
  run.AddWatch({0, std::nullopt});
  const auto shown = [&] {
    return Shown{state,
                 view.caption,
                 view.panels[2],
                 view.pane,
                 view.pauseReason,
                 view.selectionStart,
                 view.currentCell,
                 view.inputPanelShown};
  };
  const auto expectShown = [&](const Shown& ref) {
    ExpectSameMachine(ref.machine);
    EXPECT_EQ(state.InputBuffer, ref.machine.InputBuffer);
    EXPECT_EQ(view.caption, ref.caption);
    EXPECT_EQ(view.panels[2], ref.moves);
    EXPECT_EQ(view.pane, ref.pane);
    EXPECT_EQ(view.pauseReason, ref.reason);
    EXPECT_EQ(view.selectionStart, ref.selectionStart);
    EXPECT_EQ(view.currentCell, ref.currentCell);
    EXPECT_FALSE(view.inputPanelShown);
  };
  run.Run();
  ASSERT_TRUE(view.inputPanelShown);
  run.SubmitInput("AB", "", false);  // 'B' stays in the input buffer
  std::vector<Shown> watchPauses;
  while (state.Executing) {
    watchPauses.push_back(shown());
    run.Run();
  }
  ASSERT_EQ(watchPauses.size(), 3u);
  EXPECT_EQ(watchPauses[2].reason, "Paused: cell 0 changed from 67 to 68");
  EXPECT_EQ(view.pane, "AD");

  view.editorText = ",.>+++[-<+>]<.";
  run.Run();
  run.SubmitInput("AB", "", false);
  run.Run();
  run.Run();
  expectShown(watchPauses[2]);
  run.RunBack();
  expectShown(watchPauses[1]);
  run.RunBack();
  expectShown(watchPauses[0]);
  EXPECT_EQ(view.pane, "A");
  // Waiting for input is no pause of this kind: back to the start, as the first Trace shows it.
  run.RunBack();
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(state.Moves, 0);
  EXPECT_EQ(state.InstrPos, 1);
  EXPECT_EQ(view.pane, "");
  EXPECT_EQ(view.pauseReason, "");
  EXPECT_EQ(view.caption, "Tapewright (Debugging)");
  EXPECT_EQ(view.selectionStart, 0);
  run.RunBack();  // at the start: nothing
  EXPECT_EQ(state.InstrPos, 1);

  for (const Shown& ref : watchPauses) {
    run.Run();
    expectShown(ref);
  }
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "AD");
  EXPECT_EQ(state.InputBuffer, "");
}

TEST_F(Debugger, StepBackFromAnInputNobodyTypedAsksForItAgainWhenTheRunComesBack) {
  view.editorText = ">,.";
  run.Run();
  ASSERT_TRUE(view.inputPanelShown);
  run.StepBack();
  EXPECT_FALSE(view.inputPanelShown);
  ExpectPausedAt(1);
  EXPECT_EQ(state.Moves, 0);
  run.Run();
  EXPECT_TRUE(view.inputPanelShown);
  EXPECT_EQ(state.InstrPos, 2);
  run.SubmitInput("", "66", false);
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "B");
}

TEST_F(Debugger, RunBackLandsWhereRunToCursorPausedAndStepBackNeedsAPause) {
  view.editorText = "+>+>+>+";
  run.StepBack();
  run.RunBack();
  EXPECT_FALSE(state.Executing);
  view.selectionStart = 3;
  run.RunToCursor();
  ExpectPausedAt(4);
  EXPECT_EQ(state.Moves, 3);
  run.Trace();
  run.Trace();
  EXPECT_EQ(state.Moves, 5);
  run.StepBack();
  ExpectPausedAt(5);
  run.RunBack();
  ExpectPausedAt(4);
  EXPECT_EQ(state.Moves, 3);
  EXPECT_EQ(view.pane, "");
  run.RunBack();
  ExpectPausedAt(1);
  EXPECT_EQ(state.Moves, 0);
  run.Trace();
  ExpectPausedAt(2);
  run.Reset();
  EXPECT_EQ(run.History().CheckpointCount(), 0u);
  run.StepBack();
  EXPECT_FALSE(state.Executing);
}

// A long way back yields to the event loop as a free run does, and meanwhile the window shows
// no state of the replay: the moves stay those it went back from (the timer too), the memory
// view, which reads the machine as it paints, is empty; commands wait for the end, but Reset
// ends the run at once.
TEST_F(Debugger, GoingBackALongWayYieldsAndShowsOnlyWhereItLands) {
  // 255 x 255 clears of a cell from 255: tens of millions of moves; the '+' at 2 is never
  // arrived at, so Run back replays the whole run looking for it and lands on the start.
  const std::string program = "[+]-[>-[>-[-]<-]<-]+.";
  view.editorText = program;
  const auto end = static_cast<std::int32_t>(program.size());
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset while going back" : "going back");
    run.SetBreakpoints({end});
    run.Run();
    ExpectPausedAt(end);
    ASSERT_GT(state.Moves, 8 * (std::int64_t{1} << 22));
    const std::string moves = view.panels[2];
    run.SetBreakpoints({2});
    view.tickStep = RunControl::kYieldIntervalMs;
    int yields = 0;
    view.onEvents = [&] {
      ++yields;
      EXPECT_EQ(view.panels[2], moves);
      EXPECT_EQ(view.memoryRows, 0);
      run.TimerTick();
      EXPECT_EQ(view.panels[2], moves);
      run.Trace();
      run.StepBack();
      run.Run();
      if (reset && yields == 2) run.Reset();
    };
    run.RunBack();
    view.onEvents = nullptr;
    view.tickStep = 0;
    if (reset) {
      EXPECT_EQ(yields, 2);
      EXPECT_FALSE(state.Executing);
      EXPECT_EQ(view.caption, "Tapewright");
      EXPECT_EQ(run.History().CheckpointCount(), 0u);
    } else {
      EXPECT_GE(yields, 4);
      ExpectPausedAt(1);
      EXPECT_EQ(state.Moves, 0);
      EXPECT_EQ(view.pane, "");
      run.Reset();
    }
  }
}

}  // namespace
}  // namespace tw
