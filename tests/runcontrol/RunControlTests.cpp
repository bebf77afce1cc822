// Run control and program I/O against a recording fake of the window.
#include <gtest/gtest.h>

#include "runcontrol/RunControl.h"
#include "tests/runcontrol/FakeRunView.h"

namespace tw {
namespace {

struct Fixture : ::testing::Test {
  MachineSettings settings;
  MachineState state;
  FakeRunView view;
  RunControl run{state, settings, view};

  void SetUp() override { view.tickStep = 0; }
};

TEST_F(Fixture, RunToTheEndShowsTheResultAndReturnsToIdle) {
  view.editorText = "++++++++[>++++++++<-]>+.\r\n";
  view.tickStep = 3;
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "A");
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_FALSE(view.readOnly);
  EXPECT_EQ(view.panels[1], "24 instructions");
  EXPECT_EQ(view.panels[2], "108 moves");
  EXPECT_NE(view.panels[3].find(" seconds"), std::string::npos);
  EXPECT_EQ(view.memoryRows, 0);
  EXPECT_EQ(state.Moves, 0);  // shown, then cleared
  EXPECT_EQ(state.StartTicks, 0u);
  EXPECT_TRUE(state.JumpTable.empty());
}

TEST_F(Fixture, RefusedTextsLeaveTheMachineIdle) {
  view.panels[2] = "earlier";
  run.Run();  // empty editor
  EXPECT_EQ(view.messages, std::vector<std::string>{"Can't run empty script"});
  EXPECT_EQ(view.panels[2], "earlier");

  view.messages.clear();
  view.editorText = "[[]";
  run.Trace();
  EXPECT_EQ(view.messages, std::vector<std::string>{"ERROR: Unmatched ["});
  EXPECT_EQ(view.panels[2], "earlier");  // CheckSource refuses before anything starts
  EXPECT_FALSE(state.Executing);
}

// A text whose tables do not fit into memory is refused like a tape too large; the machine
// stays stopped and the editor writable, and the next start works.
TEST_F(Fixture, AProgramThatDoesNotFitIntoMemoryIsRefused) {
  view.editorText = "+.";
  view.editorTextFailsAt = 2;  // the first copy is CheckSource's, the second the program's
  run.Run();
  EXPECT_EQ(view.messages, std::vector<std::string>{"Not enough memory to prepare the program."});
  EXPECT_FALSE(state.Executing);
  EXPECT_FALSE(view.readOnly);
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_TRUE(state.JumpTable.empty());

  view.editorTextFailsAt = 0;
  run.Run();
  EXPECT_EQ(view.pane, std::string(1, '\x01'));
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(Fixture, AnUnpartneredBracketStopsTheStartAgain) {
  view.editorText = "+][";
  view.pane = "old output";
  view.onMessage = [&] { view.ticks += 2500; };  // the box stays open 2.5 s
  run.Run();
  EXPECT_EQ(view.messages, std::vector<std::string>{"ERROR: Unmatched ]"});
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_EQ(view.pane, "");
  EXPECT_EQ(view.panels[1], "3 instructions");
  EXPECT_EQ(view.panels[2], "0 moves");
  EXPECT_EQ(view.panels[3], "2.50 seconds");
  EXPECT_FALSE(view.readOnly);
}

TEST_F(Fixture, TheTraceThatStartsARunExecutesNothing) {
  view.editorText = "comment\r\n+>+";
  run.Trace();
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(view.caption, "Tapewright (Debugging)");
  EXPECT_EQ(view.panels[2], "0 moves");
  EXPECT_EQ(view.selectionStart, 9);  // the first instruction, after the comment line
  EXPECT_EQ(view.selectionLength, 1);
  EXPECT_EQ(view.memoryRows, 32768);
  EXPECT_EQ(view.currentCell, 0);
  EXPECT_TRUE(view.readOnly);
}

TEST_F(Fixture, TracingToTheLastInstructionStopsTheMachine) {
  view.editorText = "+>+";
  run.Trace();
  run.Trace();
  EXPECT_EQ(view.selectionStart, 1);
  run.Trace();
  EXPECT_EQ(view.currentCell, 1);
  EXPECT_EQ(view.panels[2], "2 moves");
  EXPECT_TRUE(state.Executing);
  run.Trace();  // executes the last instruction
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_EQ(view.memoryRows, 0);
  EXPECT_EQ(view.panels[2], "3 moves");
  EXPECT_FALSE(view.panels[3].empty());
  EXPECT_EQ(view.selectionLength, 0);
}

TEST_F(Fixture, DebugAndTraceProduceIdenticalStates) {
  const std::string program = "+[->+<]>.";
  MachineSettings s2;
  MachineState m2;
  FakeRunView v2;
  RunControl other(m2, s2, v2);
  view.editorText = v2.editorText = program;
  for (int i = 0; i < 8; ++i) {
    run.Trace();
    other.Debug();
    EXPECT_EQ(state.InstrPos, m2.InstrPos) << i;
    EXPECT_EQ(state.Moves, m2.Moves) << i;
    EXPECT_EQ(state.Executing, m2.Executing) << i;
    EXPECT_EQ(view.selectionStart, v2.selectionStart) << i;
    EXPECT_EQ(view.caption, v2.caption) << i;
    EXPECT_EQ(view.panels[2], v2.panels[2]) << i;
  }
}

TEST_F(Fixture, RunToCursorPausesAfterTheInstructionLeftOfTheCaret) {
  view.editorText = "+>+<.";
  view.selectionStart = 2;  // caret after '>'
  run.RunToCursor();
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(view.caption, "Tapewright (Debugging)");
  EXPECT_EQ(view.selectionStart, 2);  // the '+' after '>' is next
  EXPECT_EQ(view.panels[2], "2 moves");
  EXPECT_EQ(state.CursorTarget, 0);
  run.Run();
  EXPECT_FALSE(state.Executing);
}

// A refused start leaves no target behind: after the text is mended, a plain Run runs through.
TEST_F(Fixture, ARefusedRunToCursorForgetsItsTarget) {
  for (const char* refused : {"+>+<.[", "+>+<.]["}) {
    SCOPED_TRACE(refused);
    view.messages.clear();
    view.editorText = refused;
    view.selectionStart = 2;
    run.RunToCursor();
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_FALSE(state.Executing);
    EXPECT_EQ(state.CursorTarget, 0);

    view.editorText = "+>+<.";
    run.Run();
    EXPECT_FALSE(state.Executing);
    EXPECT_EQ(view.caption, "Tapewright");
    EXPECT_EQ(view.panels[2], "5 moves");
  }
}

TEST_F(Fixture, RunToCursorRunsThroughWhereItCannotPause) {
  struct Case {
    std::string text;
    std::int64_t caret;
  };
  const std::vector<Case> cases = {
      {"+>+", 0},   // at the very start
      {"+>+", 1},   // the first character: the first step runs before any comparison
      {"++>", 2},   // inside a run of equal instructions
      {"+ >", 2},   // a comment
      {"[+]+", 2},  // never executed
  };
  for (const auto& c : cases) {
    MachineState m;
    FakeRunView v;
    RunControl r(m, settings, v);
    v.editorText = c.text;
    v.selectionStart = c.caret;
    r.RunToCursor();
    EXPECT_FALSE(m.Executing) << c.text << " caret " << c.caret;
    EXPECT_EQ(v.caption, "Tapewright") << c.text;
  }
}

TEST_F(Fixture, ResetWhileIdleRepeatsTheStopSteps) {
  view.panels[3] = "1.00 seconds";
  run.Reset();  // empty editor: nothing at all
  EXPECT_EQ(view.panels[2], "");
  view.editorText = "+";
  run.Reset();
  EXPECT_EQ(view.panels[2], "0 moves");
  EXPECT_EQ(view.panels[3], "1.00 seconds");
}

TEST_F(Fixture, AnEndlessProgramYieldsEveryHundredMovesAndResetStopsIt) {
  view.editorText = "+[++++]";  // 5 moves a pass: no step lands exactly on a multiple of 100
  view.tickStep = RunControl::kYieldIntervalMs;
  view.onEvents = [&] {
    if (view.yields == 5) run.Reset();
  };
  run.Run();
  EXPECT_EQ(view.yields, 5);
  EXPECT_FALSE(state.Executing);
  const std::int64_t moves = std::stoll(view.panels[2]);
  EXPECT_GE(moves, 500);
  EXPECT_LT(moves, 600);
}

TEST_F(Fixture, YieldsWaitForTheClock) {
  view.editorText = "+[]";
  view.tickStep = 1;  // a yield check every 100 moves, each reading 1 ms more
  view.onEvents = [&] {
    if (view.yields == 3) run.Reset();
  };
  run.Run();
  const std::int64_t moves = std::stoll(view.panels[2]);
  EXPECT_GE(moves, 2900);
  EXPECT_LE(moves, 3100);
}

TEST_F(Fixture, TracePressedDuringAYieldPausesAfterOneMoreStep) {
  view.editorText = "+[>+<]";
  view.tickStep = RunControl::kYieldIntervalMs;
  std::int64_t movesAtYield = -1;
  view.onEvents = [&] {
    movesAtYield = state.Moves;
    run.Trace();
  };
  run.Run();
  EXPECT_EQ(view.yields, 1);
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(view.caption, "Tapewright (Debugging)");
  EXPECT_EQ(view.memoryRows, 32768);
  EXPECT_EQ(state.Moves, movesAtYield + 1);
  run.Reset();
  EXPECT_FALSE(state.Executing);
}

TEST_F(Fixture, ARunPressedDuringAYieldFinishesTheProgramOnce) {
  view.editorText = "-[-]+.";  // 255 passes, then the end
  view.tickStep = RunControl::kYieldIntervalMs;
  int nested = 0;
  view.onEvents = [&] {
    if (nested++ == 0) run.Run();
  };
  run.Run();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.inputPanelHides, 1);  // one stop only
  EXPECT_EQ(view.pane, "\x01");
  EXPECT_EQ(view.panels[2], "514 moves");
}

TEST_F(Fixture, InputEnteredAsTextResumesTheFreeRun) {
  view.editorText = ",.,.";
  run.Run();
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(state.Paused);
  EXPECT_TRUE(view.inputPanelShown);
  EXPECT_EQ(view.caption, "Tapewright (Running)");
  EXPECT_EQ(state.InstrPos, 1);

  run.Run();  // Run while waiting for input leaves it waiting
  EXPECT_TRUE(view.inputPanelShown);
  EXPECT_EQ(state.InstrPos, 1);

  run.SubmitInput("hi", "", false);
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.pane, "hi");
  // Only the input served from the buffer counts; the one completed from the panel does not.
  EXPECT_EQ(view.panels[2], "3 moves");
}

TEST_F(Fixture, NumericInputKeepsTheLowEightBits) {
  struct Case {
    std::string number;
    char expected;
  };
  for (const Case& c : {Case{"300", 44}, Case{"-1", '\xff'}, Case{"x41", 'A'}, Case{"65", 'A'}}) {
    MachineState m;
    FakeRunView v;
    RunControl r(m, settings, v);
    v.editorText = ",.";
    r.Run();
    r.SubmitInput("", c.number, false);
    EXPECT_EQ(v.pane, std::string(1, c.expected)) << c.number;
  }
}

TEST_F(Fixture, ANonNumberKeepsTheMachineWaiting) {
  view.editorText = ",.";
  run.Run();
  run.SubmitInput("", "a", false);
  run.SubmitInput("", "", false);
  EXPECT_EQ(view.messages,
            (std::vector<std::string>{"You must enter a number", "You must enter a number"}));
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(view.inputPanelShown);
  EXPECT_EQ(state.InstrPos, 1);
}

TEST_F(Fixture, NullTerminatedTextFeedsAZeroAfterIt) {
  view.editorText = ",>,>,>+";
  run.Run();
  run.SubmitInput("ab", "", true);
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(state.Tape[0], 'a');
  EXPECT_EQ(state.Tape[1], 'b');
  EXPECT_EQ(state.Tape[2], 0);
  EXPECT_EQ(state.Tape[3], 1);
}

TEST_F(Fixture, InputInADebugSessionResumesByTracing) {
  view.editorText = ",+ +";
  run.Trace();  // shows the ','
  run.Trace();  // waits for input
  EXPECT_TRUE(view.inputPanelShown);
  run.SubmitInput("A", "", false);
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(state.Tape[0], 'B');  // the '+' right after the input executed at once
  EXPECT_EQ(view.selectionStart, 3);
  EXPECT_EQ(view.caption, "Tapewright (Debugging)");

  MachineState m;
  FakeRunView v;
  RunControl r(m, settings, v);
  v.editorText = ", +";
  r.Trace();
  r.Trace();
  r.SubmitInput("A", "", false);
  EXPECT_EQ(m.Tape[0], 'A');  // after a comment the step only moves on
  EXPECT_EQ(v.selectionStart, 2);
}

TEST_F(Fixture, OutputReachesThePaneInBatchesOf65) {
  view.editorText = "+" + std::string(66, '.') + "[]";
  view.tickStep = RunControl::kYieldIntervalMs;
  std::size_t atYield = 0;
  view.onEvents = [&] {
    atYield = view.pane.size();
    run.TimerTick();
    run.Reset();
  };
  run.Run();
  EXPECT_EQ(atYield, 65u);
  EXPECT_EQ(view.pane.size(), 66u);
  EXPECT_EQ(view.appends.size(), 2u);
}

TEST_F(Fixture, AnInputInstructionFlushesThePromptFirst) {
  view.editorText = "+++.,";
  run.Run();
  EXPECT_EQ(view.pane, "\x03");
  EXPECT_TRUE(view.inputPanelShown);
}

TEST_F(Fixture, LineBreaksJoinWithinABatchButNotAcrossFlushes) {
  const std::string crThenLf = std::string(13, '+') + "." + std::string(3, '-') + ".";
  view.editorText = crThenLf;
  run.Run();
  EXPECT_EQ(view.pane, "\r\n");
  view.editorText = crThenLf;
  for (int i = 0; i < 5; ++i) run.Trace();  // each step flushes
  EXPECT_EQ(view.pane, "\r\n\r\n");
}

TEST_F(Fixture, AFatalErrorStopsAndCountsTheTimeTheBoxWasOpen) {
  settings.FatalValueLow = 1;
  view.editorText = "+--";
  view.onMessage = [&] { view.ticks += 4000; };
  run.Run();
  EXPECT_EQ(view.messages, std::vector<std::string>{
                               "Fatal error: Value can't be less than zero! Program stopped."});
  EXPECT_FALSE(state.Executing);
  EXPECT_FALSE(view.readOnly);
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_EQ(view.panels[2], "2 moves");
  EXPECT_EQ(view.panels[3], "4.00 seconds");
}

TEST_F(Fixture, TheTimerRefreshesWhileExecutingAndKnowsTheLateHour) {
  view.editorText = ",";
  run.Run();
  view.ticks += 1500;
  state.Moves = 1234;
  run.TimerTick();
  EXPECT_EQ(view.panels[2], "1234 moves");
  EXPECT_EQ(view.panels[3], "1.50 seconds");
  EXPECT_TRUE(view.messages.empty());
  run.Reset();

  view.secondsOfDay = 3600;
  run.TimerTick();  // idle, too
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0],
            "It's 01:00! I think you should go sleep... your brain is totally fu**ed ! ;>");
  view.secondsOfDay = 3601;
  run.TimerTick();
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(Fixture, AFullOutputPaneStopsTheRunWithAMessage) {
  view.paneLimit = 130;
  view.tickStep = RunControl::kYieldIntervalMs;
  view.editorText = "+[.]";
  run.Run();
  EXPECT_FALSE(state.Executing);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("output pane is full"), std::string::npos);
  EXPECT_EQ(view.pane.size(), 130u);
}

// The box waits for the user: by then the run has ended, with its caption and its real time.
TEST_F(Fixture, AFullOutputPaneEndsTheRunBeforeItsBoxShows) {
  view.paneLimit = 130;
  view.tickStep = RunControl::kYieldIntervalMs;
  view.editorText = "+[.]";
  std::string caption;
  std::string seconds;
  bool executing = true;
  bool readOnly = true;
  view.onMessage = [&] {
    caption = view.caption;
    executing = state.Executing;
    readOnly = view.readOnly;
    seconds = view.panels[3];
    view.ticks += 600000;  // ten minutes before the box is answered
    run.TimerTick();
  };
  run.Run();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(caption, "Tapewright");
  EXPECT_FALSE(executing);
  EXPECT_FALSE(readOnly);
  EXPECT_FALSE(seconds.empty());
  EXPECT_EQ(view.panels[3], seconds);
}

// A fatal error, an input wait and a Reset during the wait end or hold the run between steps,
// never inside one: under the sanitizers a compiled program dropped during a step is a use
// after free.
TEST_F(Fixture, FatalErrorsInputWaitsAndResetsActBetweenSteps) {
  settings.FatalValueLow = 1;
  view.editorText = "++++++[>++++++++<-]>.,[.,]<-";
  run.Run();
  EXPECT_TRUE(state.Executing);
  EXPECT_TRUE(state.Paused);
  EXPECT_TRUE(view.inputPanelShown);
  EXPECT_EQ(view.pane, "0");
  run.Reset();
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.caption, "Tapewright");
  EXPECT_FALSE(view.inputPanelShown);

  run.Run();
  EXPECT_TRUE(state.Paused);
  run.SubmitInput("ab", "", true);
  EXPECT_EQ(view.pane, "0ab");
  EXPECT_FALSE(state.Executing);
  EXPECT_EQ(view.messages, std::vector<std::string>{
                               "Fatal error: Value can't be less than zero! Program stopped."});
  EXPECT_EQ(view.caption, "Tapewright");
  // Started again after the fatal stop, the run is whole.
  run.Run();
  EXPECT_TRUE(state.Paused);
  EXPECT_EQ(view.pane, "0");
}

TEST_F(Fixture, ANegativeMemorySizeIsRefusedAtTheStart) {
  settings.MemSize = -5;
  view.editorText = "+";
  run.Run();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("-5"), std::string::npos);
  EXPECT_FALSE(state.Executing);
}

}  // namespace
}  // namespace tw
