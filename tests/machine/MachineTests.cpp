// The machine's plain logic: preparation, single steps and runs at the bounds, the random source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/Execution.h"
#include "machine/Preparation.h"
#include "machine/ProgramIO.h"
#include "machine/RandomSource.h"

namespace tw {
namespace {

// Records what a step asks of the world and what it reports; a fatal error stops the machine
// and an input without input pauses it, as the window's driver does.
class RecordingHooks final : public MachineHooks {
 public:
  explicit RecordingHooks(MachineState& m) : m_(m) {}
  bool OutputChar(std::uint8_t c) override {
    output += static_cast<char>(c);
    return true;
  }
  bool FlushOutput() override {
    ++flushes;
    return true;
  }
  // Stands in for the driver that acts on a step's result. Input needed sets Paused and a fatal
  // error clears Executing; either one ends the loop in RunToEnd. Other ends leave the machine as
  // the step left it.
  void Act(const StepResult& r) {
    if (r.end == StepEnd::InputNeeded) {
      m_.Paused = true;
      panelShown = true;
    } else if (r.end == StepEnd::Fatal) {
      fatal = r.reason;
      m_.Executing = false;
    }
  }
  // Output, flushes and the two flags below gather over the life of the fixture; Load does not
  // clear them.
  std::string output;
  int flushes = 0;
  bool panelShown = false;
  // Empty as long as no step has ended fatally, which SwitchesOnlyGuardTheirOwnBound relies on.
  std::string fatal;

 private:
  MachineState& m_;
};

// One machine with its settings and hooks. The hooks hold a reference to m, so a copy of this
// struct would still act on the machine of the original.
struct Machine {
  MachineSettings settings;
  MachineState m;
  RecordingHooks hooks{m};

  // Prepares a program as the start of a run does.
  void Load(const std::string& text) {
    // PrepareRun returns an error message or nothing. A failed ASSERT leaves Load but not the
    // calling test, which then goes on with an unprepared program.
    ASSERT_FALSE(PrepareRun(m, text, settings));
    m.Executing = true;
  }
  void Step() { hooks.Act(ExecuteStep(m, StepContext(settings), hooks)); }
  void RunToEnd() {
    const StepContext ctx(settings);
    // Positions count from 1, so a position equal to the text size is still an instruction and one
    // more is past the end.
    while (m.Executing && !m.Paused &&
           m.InstrPos <= static_cast<std::int32_t>(m.ProgramText.size()))
      hooks.Act(ExecuteStep(m, ctx, hooks));
  }
  std::uint8_t Cell() const { return m.Tape[static_cast<std::size_t>(m.CellPtr)]; }
};

TEST(CheckSource, RefusesEmptyTextAndUnequalBracketCounts) {
  struct Case {
    std::string text;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"", "Can't run empty script"}, {"comments only", std::nullopt},
      {"][", std::nullopt},  // counts agree; the order is the jump table's business
      {"[[]", "ERROR: Unmatched ["},  {"[]]", "ERROR: Unmatched ]"},
      {"+[-]", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckSource(c.text, DefaultInstructions), c.message) << c.text;
}

TEST(CheckSource, UsesTheUsersBracketCharacters) {
  InstructionSet set = DefaultInstructions;
  // The index in the set gives the meaning: 6 is the loop start and 7 the loop end.
  set[6] = '(';
  set[7] = ')';
  EXPECT_EQ(CheckSource("[[[ ]", set), std::nullopt);  // standard brackets are comments now
  EXPECT_EQ(CheckSource("(()", set), "ERROR: Unmatched (");
}

TEST(MaskProgram, MasksEveryCommentAndCountsInstructions) {
  std::string text = "+a\r\n-\x15.";
  // Masking works in place and keeps the length: seven characters stay seven, so positions in the
  // masked text still match the user's text.
  EXPECT_EQ(MaskProgram(text, DefaultInstructions), 3);
  EXPECT_EQ(text, std::string("+\x15\x15\x15-\x15."));
  EXPECT_EQ(CountInstructions("+a\r\n-\x15.", DefaultInstructions), 3);
}

TEST(BuildJumpTable, PairsNestedBracketsWithTheirOwnPartners) {
  std::string text = "[[[]]]";
  std::vector<std::int32_t> table;
  ASSERT_FALSE(BuildJumpTable(text, DefaultInstructions, table));
  // Each entry is the position just after the partner.
  EXPECT_EQ(table, (std::vector<std::int32_t>{0, 7, 6, 5, 4, 3, 2}));
}

TEST(BuildJumpTable, ReportsAnUnpartneredBracket) {
  std::vector<std::int32_t> table;
  // Equal counts are not enough here. In "][" the first bracket closes nothing, and in "[]][" the
  // third does, although CheckSource would accept both.
  EXPECT_EQ(BuildJumpTable("][", DefaultInstructions, table), "ERROR: Unmatched ]");
  EXPECT_EQ(BuildJumpTable("[]][", DefaultInstructions, table), "ERROR: Unmatched ]");
  EXPECT_EQ(BuildJumpTable("[", DefaultInstructions, table), "ERROR: Unmatched [");
}

TEST(BuildRunLengths, RecordsMaximalRunsOfOneCharacter) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> lengths;  // entries 1..n
  };
  // The length stands at the first position of a run and the run's other positions hold 0. In
  // "++>+ ++" the runs start at 1, 3, 4 and 6 with lengths 2, 1, 1 and 2.
  const std::vector<Case> cases = {
      {"++>+ ++", {2, 0, 1, 1, 0, 2, 0}},
      {"++\r\n++", {2, 0, 0, 0, 2, 0}},  // a line break splits a run
      {"--++", {2, 0, 2, 0}},            // never two characters in one run
      {"..[]", {0, 0, 0, 0}},            // only cell and pointer instructions form runs
      {"<<<<", {4, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // Masked first, as comments and line breaks have to be turned into the mask character before
    // runs are measured.
    MaskProgram(text, DefaultInstructions);
    std::vector<std::int32_t> table;
    BuildRunLengths(text, DefaultInstructions, table);
    // Entry 0 belongs to no instruction, since positions start at 1.
    std::vector<std::int32_t> expected = {0};
    expected.insert(expected.end(), c.lengths.begin(), c.lengths.end());
    EXPECT_EQ(table, expected) << c.text;
  }
}

TEST(ExecuteStep, RunsWrapValuesAndThePointerInOneStep) {
  Machine x;
  x.Load(std::string(300, '+'));
  x.Step();
  // 300 mod 256 is 44. The whole run is one step, yet Moves counts its 300 single instructions.
  EXPECT_EQ(x.Cell(), 44);
  EXPECT_EQ(x.m.Moves, 300);
  EXPECT_EQ(x.m.InstrPos, 301);

  // Loading again starts from a cleared tape, pointer 0 and no moves, so this takes 0 down to 255
  // and not 44 to 43.
  x.Load("-");
  x.Step();
  EXPECT_EQ(x.Cell(), 255);

  x.Load("<");
  x.Step();
  EXPECT_EQ(x.m.CellPtr, 32767);
  x.Load(std::string(32768, '>'));
  x.Step();
  EXPECT_EQ(x.m.CellPtr, 0);
  EXPECT_EQ(x.m.Moves, 32768);
}

TEST(ExecuteStep, PointerRunsWrapAcrossBothEnds) {
  Machine x;
  x.Load(">>>");
  // Set after Load, which puts the pointer back to 0. 32766 + 3 is 32769, which is 1 on a tape of
  // 32768 cells.
  x.m.CellPtr = 32766;
  x.Step();
  EXPECT_EQ(x.m.CellPtr, 1);
  x.Load("<<<");
  x.m.CellPtr = 1;
  x.Step();
  EXPECT_EQ(x.m.CellPtr, 32766);
  // A run far longer than the tape.
  x.settings.MemSize = 2;
  // MemSize is the highest cell index, so the tape has three cells. Adding the tape size once
  // would leave -10 + 3 = -7, still off the tape; the full remainder is needed.
  x.Load(std::string(10, '<'));
  x.Step();
  EXPECT_EQ(x.m.CellPtr, 2);  // 0 - 10 mod 3
}

// A run that would cross a bound with its switch set stops exactly at the bound, counting the
// single instructions that got there.
TEST(ExecuteStep, FatalRunsStopAtTheBound) {
  struct Case {
    const char* name;
    std::string program;
    // A pointer to member, so that a case turns on one switch and leaves the others at their
    // defaults.
    std::uint8_t MachineSettings::*fatalSwitch;
    int startCell;
    int startPtr;
    int endCell;
    int endPtr;
    std::int64_t moves;
    std::string reason;
  };
  // In the first case 250 has room for five of the ten '+': the cell ends at 255, Moves is 5 and
  // InstrPos is 6, the first '+' that could not run.
  const std::vector<Case> cases = {
      {"value high", std::string(10, '+'), &MachineSettings::FatalValueHigh, 250, 0, 255, 0, 5,
       kValueTooHigh},
      {"value high at once", "+", &MachineSettings::FatalValueHigh, 255, 0, 255, 0, 0,
       kValueTooHigh},
      {"value low", "---", &MachineSettings::FatalValueLow, 1, 0, 0, 0, 1, kValueTooLow},
      {"value low at once", "-", &MachineSettings::FatalValueLow, 0, 0, 0, 0, 0, kValueTooLow},
      {"pointer high", ">>>>>", &MachineSettings::FatalPtrHigh, 0, 32765, 0, 32767, 2,
       kPointerTooHigh},
      {"pointer low", "<<<", &MachineSettings::FatalPtrLow, 0, 1, 0, 0, 1, kPointerTooLow},
  };
  for (const auto& c : cases) {
    Machine x;
    x.settings.*c.fatalSwitch = 1;
    x.Load(c.program);
    x.m.CellPtr = c.startPtr;
    x.m.Tape[static_cast<std::size_t>(c.startPtr)] = static_cast<std::uint8_t>(c.startCell);
    x.Step();
    EXPECT_EQ(x.hooks.fatal, c.reason) << c.name;
    // If the pointer moved, the starting cell must still hold its starting value; the end value
    // applies when the pointer stayed.
    EXPECT_EQ(x.m.Tape[static_cast<std::size_t>(c.startPtr)],
              c.startPtr == c.endPtr ? c.endCell : c.startCell)
        << c.name;
    EXPECT_EQ(x.m.CellPtr, c.endPtr) << c.name;
    EXPECT_EQ(x.m.Moves, c.moves) << c.name;
    EXPECT_EQ(x.m.InstrPos, 1 + c.moves) << c.name;  // on the fatal instruction
  }
}

TEST(ExecuteStep, SwitchesOnlyGuardTheirOwnBound) {
  Machine x;
  x.settings.FatalValueLow = 1;
  x.settings.FatalPtrLow = 1;
  // Both low switches are set while the program passes the high bounds, so it must wrap: 300 to
  // 44, and 40000 to 7232.
  x.Load(std::string(300, '+') + std::string(40000, '>'));
  x.RunToEnd();
  EXPECT_TRUE(x.hooks.fatal.empty());
  EXPECT_EQ(x.m.Tape[0], 44);
  EXPECT_EQ(x.m.CellPtr, 40000 % 32768);
}

TEST(ExecuteStep, LoopsJumpPastTheirPartners) {
  Machine x;
  // A loop start on 0 continues after its partner; the partner is the last instruction.
  x.Load("[+++]");
  // The partner is at 5, so the jump goes to 6, past the end. Skipping the loop counts as one
  // move.
  x.Step();
  EXPECT_EQ(x.m.InstrPos, 6);
  EXPECT_EQ(x.m.Moves, 1);

  // A loop end on a non-zero cell continues at the loop body, not at the loop start.
  x.Load("++[-]");
  x.Step();  // ++
  x.Step();  // [
  x.Step();  // -
  EXPECT_EQ(x.m.InstrPos, 5);
  x.Step();  // ] jumps back to the -
  EXPECT_EQ(x.m.InstrPos, 4);
  EXPECT_EQ(x.m.Moves, 5);
  // The cell holds 1 here, so one more '-' and ']' finish the loop: 5 + 2 = 7 moves. Returning to
  // the '[' would have added another.
  x.RunToEnd();
  EXPECT_EQ(x.m.Moves, 7);  // the [ is never executed again
}

TEST(ExecuteStep, SkipsCommentsAfterEachStepUpToTheEnd) {
  Machine x;
  x.Load("+ comment\r\n.  ");
  x.Step();
  EXPECT_EQ(x.m.InstrPos, 12);  // on the '.'
  x.Step();
  EXPECT_EQ(x.m.InstrPos, 15);  // just past the end
  EXPECT_EQ(x.hooks.output, std::string(1, '\x01'));
}

TEST(ExecuteStep, InputServesTheBufferThenWaits) {
  Machine x;
  x.Load(".,,,");
  x.m.InputBuffer = "ab";
  x.Step();
  x.Step();
  EXPECT_EQ(x.hooks.flushes, 1);  // the prompt is visible before the input is read
  EXPECT_EQ(x.Cell(), 'a');
  x.Step();
  EXPECT_EQ(x.Cell(), 'b');
  EXPECT_EQ(x.m.Moves, 3);
  // The buffer is used up, so this step changes neither position nor move count, and the same ','
  // can run again once there is input.
  x.Step();
  EXPECT_TRUE(x.m.Paused);
  EXPECT_TRUE(x.hooks.panelShown);
  EXPECT_EQ(x.m.InstrPos, 4);  // the input instruction stays the next one
  EXPECT_EQ(x.m.Moves, 3);
}

TEST(ExecuteStep, CustomLettersAreTheOnlyInstructions) {
  Machine x;
  x.settings.Instructions = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  x.Load("+++.");
  x.RunToEnd();
  EXPECT_EQ(x.m.Moves, 0);
  x.Load("aaae");
  x.RunToEnd();
  EXPECT_EQ(x.hooks.output, std::string(1, '\x03'));
}

TEST(ExecuteStep, TheEarlierPositionWinsForADuplicatedCharacter) {
  Machine x;
  // '+' fills both the increment and the decrement place. Taking the later one would leave 254 in
  // the cell instead of 2.
  x.settings.Instructions = {'+', '+', '>', '<', '.', ',', '[', ']'};
  x.Load("++");
  x.RunToEnd();
  EXPECT_EQ(x.m.Tape[0], 2);
}

TEST(ExecuteStep, TapeOfThreeCellsWithMemSizeTwo) {
  Machine x;
  x.settings.MemSize = 2;
  // The pointer goes to 2, the last cell, and the next '>' wraps to 0, so both cells end at 1.
  x.Load(">>+>+");
  x.RunToEnd();
  EXPECT_EQ(x.m.Tape.size(), 3u);
  EXPECT_EQ(x.m.Tape[2], 1);
  EXPECT_EQ(x.m.Tape[0], 1);
}

TEST(ProgramIO, NormalizesEveryLineBreakToCrLf) {
  // "\n\r" is two line breaks, as only "\r\n" in that order is taken as a pair.
  EXPECT_EQ(NormalizeLineBreaks("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  // The explicit lengths keep the leading null character, at which a plain literal would end.
  EXPECT_EQ(NormalizeLineBreaks(std::string("\0x\r", 3)), std::string("\0x\r\n", 4));
}

TEST(ProgramIO, ParsesNumbersAsTheInputPanelReadsThem) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  // Leading blanks and a sign are accepted, trailing characters are not. Decimal numbers must fit
  // 32 signed bits, but hexadecimal ones may use all 32, so $FFFFFFFF reads as -1. Values beyond a
  // cell's range, such as 300, pass unchanged.
  const std::vector<Case> cases = {
      {"65", 65},
      {"300", 300},
      {"-1", -1},
      {"+7", 7},
      {"  12", 12},
      {"x41", 0x41},
      {"X41", 0x41},
      {"$ff", 255},
      {"0x1F", 31},
      {"-$1", -1},
      {"007", 7},
      {"a", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"1 ", std::nullopt},
      {"12a", std::nullopt},
      {"0x", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInputNumber(c.text), c.value) << c.text;
}

TEST(ProgramIO, FormatsMovesAndElapsedTime) {
  EXPECT_EQ(MovesText(0), "0 moves");
  EXPECT_EQ(MovesText(10521107970LL), "10521107970 moves");
  EXPECT_EQ(ElapsedText(0), "0.00 seconds");
  EXPECT_EQ(ElapsedText(1234), "1.23 seconds");
  // Milliseconds are rounded to hundredths, not cut off: 1999 gives 2.00, and the half in 61005
  // goes up to 61.01.
  EXPECT_EQ(ElapsedText(1999), "2.00 seconds");
  EXPECT_EQ(ElapsedText(61005, ','), "61,01 seconds");
}

TEST(RandomSource, FollowsTheLinearCongruentialSequence) {
  RandomSource r;
  // Seed 0 -> 1 -> 134775814: (7 * 1) >> 32 = 0, then (7 * 134775814) >> 32 = 0.
  EXPECT_EQ(r.RandomBelow(7), 0u);
  EXPECT_EQ(r.RandomSeed, 1u);
  EXPECT_EQ(r.RandomBelow(7), 0u);
  EXPECT_EQ(r.RandomSeed, 134775814u);
  r.RandomSeed = 0xFFFFFFFFu;
  // The unsigned product wraps at 32 bits, giving 4160191484. Scaled to 1000, its high half is
  // 968; the 64-bit factor in the next line keeps that product from wrapping too.
  const std::uint32_t next = 0xFFFFFFFFu * 134775813u + 1u;
  EXPECT_EQ(r.RandomBelow(1000), static_cast<std::uint32_t>((1000ull * next) >> 32));
  // The shifted product of the bound and a 32-bit seed is below the bound for any seed.
  for (int i = 0; i < 1000; ++i) EXPECT_LT(r.RandomBelow(999), 999u);
}

}  // namespace
}  // namespace tw

#include "machine/MemoryText.h"

namespace tw {
namespace {

// The cell number is hexadecimal with at least four digits and grows when needed, as 65536 shows;
// the value follows in hexadecimal and decimal. CharName brings its own leading blank, so a row
// without a name ends right after the number.
TEST(MemoryText, RowsShowCellValueAndName) {
  EXPECT_EQ(MemoryRowText(0, 0), "0000 00 0");
  EXPECT_EQ(MemoryRowText(10, 65), "000A 41 65 A");
  EXPECT_EQ(MemoryRowText(255, 32), "00FF 20 32 space");
  EXPECT_EQ(MemoryRowText(4096, 126), "1000 7E 126");
  EXPECT_EQ(MemoryRowText(65536, 255), "10000 FF 255");
  EXPECT_EQ(CharName(31), "");
  EXPECT_EQ(CharName(33), " !");
  EXPECT_EQ(CharName(125), " }");
  EXPECT_EQ(CharName(126), "");
  EXPECT_EQ(CharName(200), "");
}

TEST(MemoryText, CharacterTableRows) {
  EXPECT_EQ(AsciiRowText(33), "21 33 !");
  EXPECT_EQ(AsciiRowText(65), "41 65 A");
  EXPECT_EQ(AsciiRowText(122), "7A 122 z");
  EXPECT_EQ(AsciiRowText(125), "7D 125 }");
}

}  // namespace
}  // namespace tw
