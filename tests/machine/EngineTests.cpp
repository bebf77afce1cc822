// The free run's engines against stepping with ExecuteStep: the same state at every point where
// a free-running loop looks at the machine, and the same calls of the hooks in the same states.
// The native engine hands its output over in batches, so only the bytes and their order count
// there, not the state at each output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "machine/Debugging.h"
#include "machine/FreeRun.h"
#include "machine/NativeRun.h"
#include "machine/Preparation.h"
#include "machine/Profile.h"
#include "machine/ProgramIR.h"
#include "runcontrol/RunControl.h"
#include "tests/machine/Corpus.h"
#include "tests/machine/PreparedMachine.h"
#include "tests/runcontrol/FakeRunView.h"

namespace tw {
namespace {

// The machine as text. Small tapes are shown whole; of a large one the cells around the pointer,
// or a digest of the whole tape when `whole` is asked for.
std::string Describe(const MachineState& m, bool whole) {
  std::ostringstream out;
  out << "moves=" << m.Moves << " pos=" << m.InstrPos << " ptr=" << m.CellPtr
      << " paused=" << m.Paused << " exec=" << m.Executing << " input=" << m.InputBuffer.size()
      << " tape=";
  const auto size = static_cast<std::int64_t>(m.Tape.size());
  if (size <= 64) {
    for (std::uint8_t c : m.Tape) out << static_cast<int>(c) << ',';
  } else if (whole) {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::uint8_t c : m.Tape) h = (h ^ c) * 1099511628211ULL;
    out << std::hex << h << std::dec;
  } else {
    for (std::int64_t i = std::max<std::int64_t>(0, m.CellPtr - 8);
         i <= std::min<std::int64_t>(size - 1, m.CellPtr + 8); ++i)
      out << static_cast<int>(m.Tape[static_cast<std::size_t>(i)]) << ',';
  }
  return out.str();
}

class Recorder final : public MachineHooks {
 public:
  Recorder(MachineState& m, std::vector<std::string>& log) : m_(m), log_(log) {}
  bool OutputChar(std::uint8_t c) override {
    log_.push_back("output " + std::to_string(c) + " " + Describe(m_, false));
    return true;
  }
  bool FlushOutput() override {
    log_.push_back("flush " + Describe(m_, false));
    return true;
  }
  // The driver's part: an input without input pauses the run, a fatal error stops it.
  void Act(const StepResult& r) {
    if (r.end == StepEnd::InputNeeded) {
      m_.Paused = true;
      log_.push_back("panel 1 " + Describe(m_, false));
    } else if (r.end == StepEnd::Fatal) {
      log_.push_back(std::string("fatal ") + r.reason + " " + Describe(m_, true));
      m_.Executing = false;
    }
  }

 private:
  MachineState& m_;
  std::vector<std::string>& log_;
};

struct Scenario {
  std::string label;
  std::string program;
  MachineSettings settings;
  std::string input;            // handed out a few characters at a time when an input waits
  std::int64_t interval = 100;  // the loop checks where Moves reaches a multiple of this
  std::int32_t cursor = 0;
  std::int64_t moveLimit = 200000;  // endless programs end here
  int wholeTapeEvery = 1;           // checks
  std::vector<std::int32_t> stops;  // breakpoints, sorted
  std::vector<Watch> watches;
};

// Stepping is the reference; the interpreter and native engines and the watching path
// must agree with it.
enum class Way { Stepping, Interpreter, Native, Watching };

// Serves the next few characters of `input` to a machine waiting for input, in turn as the input
// panel does (the character stored, InstrPos moved on, no move) and as tw run does (the buffer
// filled, the input executed again); false once the input has run out.
bool ServeInput(MachineState& m, const std::string& input, std::size_t& at, int& waits) {
  if (at >= input.size()) return false;
  const std::string piece = input.substr(at, 3);
  at += piece.size();
  m.Paused = false;
  if (waits++ % 2 == 0) {
    m.Tape[static_cast<std::size_t>(m.CellPtr)] = static_cast<std::uint8_t>(piece[0]);
    m.InputBuffer = piece.substr(1);
    ++m.InstrPos;
  } else {
    m.InputBuffer = piece;
  }
  return true;
}

// A free-running loop as the window's: after every step (or every return of the engine) it
// checks the cursor target and whether Moves reached the next check; it logs what it sees
// there. Input waits are served like the input panel (the character stored, InstrPos moved on)
// and like the command-line runner (the buffer filled, the input executed again), in turn.
std::vector<std::string> Drive(const Scenario& s, Way way) {
  MachineState m = Prepared(s.program, s.settings);
  // Zeros in spare room just past the tape's end: an engine that reads past its edge finds a 0
  // there and ends a scan on it, where stepping goes on.
  const std::size_t size = m.Tape.size();
  m.Tape.resize(size + 64, 0);
  m.Tape.resize(size);
  const StepContext ctx(s.settings);
  // The cursor target is a stop of its own, as the window compiles it; after it has been
  // arrived at, the engines may return there again, as at any step boundary.
  std::vector<std::int32_t> stops = s.stops;
  if (s.cursor > 0) stops.push_back(s.cursor);
  std::sort(stops.begin(), stops.end());
  FreeRunEngine engine(way == Way::Native ? Engine::Native : Engine::Interpreter);
  if (way == Way::Interpreter || way == Way::Native)
    engine.Compile(m, ctx, stops, NativeWhen::AtOnce, s.watches);
#if defined(__x86_64__)
  // Here the native code must really be made, or the native rows would test the interpreter;
  // only a pointer watch keeps it off.
  const bool watchesPointer =
      std::any_of(s.watches.begin(), s.watches.end(), [](const Watch& w) { return w.pointer; });
  if (way == Way::Native && !watchesPointer) {
    EXPECT_EQ(engine.Active(), Engine::Native);
  }
#endif
  std::vector<std::string> log;
  Recorder hooks(m, log);
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  std::int64_t nextCheck = s.interval;
  std::int32_t cursor = s.cursor;
  std::size_t inputAt = 0;
  int waits = 0;
  int checks = 0;
  std::vector<std::uint8_t> watched(s.watches.size());
  std::int32_t pointerBefore = 0;
  for (;;) {
    if (!m.Executing) {
      log.push_back("stopped " + Describe(m, true));
      break;
    }
    if (m.Paused) {
      log.push_back("waiting " + Describe(m, true));
      if (!ServeInput(m, s.input, inputAt, waits)) break;
      continue;
    }
    if (m.InstrPos < 1 || m.InstrPos > length) {
      log.push_back("end " + Describe(m, true));
      break;
    }
    std::optional<WatchHit> hit;
    switch (way) {
      case Way::Stepping:
        for (std::size_t i = 0; i < s.watches.size(); ++i)
          watched[i] = m.Tape[static_cast<std::size_t>(s.watches[i].cell)];
        pointerBefore = m.CellPtr;
        hooks.Act(ExecuteStep(m, ctx, hooks));
        for (std::size_t i = 0; i < s.watches.size() && m.Executing && !m.Paused && !hit; ++i) {
          const Watch& w = s.watches[i];
          if (w.pointer) {
            if (m.CellPtr == w.cell && pointerBefore != w.cell)
              hit = WatchHit{w.cell, 0, 0, true, pointerBefore};
            continue;
          }
          const std::uint8_t now = m.Tape[static_cast<std::size_t>(w.cell)];
          if (now != watched[i] && (!w.value || *w.value == now))
            hit = WatchHit{w.cell, watched[i], now};
        }
        break;
      case Way::Interpreter:
      case Way::Native: {
        const WatchedRun run = engine.RunUntil(m, ctx, hooks, nextCheck);
        hooks.Act(run.step);
        hit = run.hit;
        break;
      }
      case Way::Watching: {
        const WatchedRun run = RunWatched(m, ctx, hooks, nextCheck, stops, s.watches);
        hooks.Act(run.step);
        hit = run.hit;
        break;
      }
    }
    if (hit) log.push_back("watch " + WatchHitText(*hit) + " " + Describe(m, true));
    if (m.Executing && !m.Paused && IsStopAt(m, s.stops, m.InstrPos))
      log.push_back("stop " + Describe(m, true));
    if (cursor > 0 && m.InstrPos == cursor) {
      cursor = 0;
      log.push_back("cursor " + Describe(m, true));
    }
    if (m.Moves >= nextCheck) {
      nextCheck = (m.Moves / s.interval + 1) * s.interval;
      log.push_back("check " + Describe(m, ++checks % s.wholeTapeEvery == 0));
      if (m.Moves >= s.moveLimit) break;
    }
  }
  return log;
}

// Drops the state from the log's output entries.
std::vector<std::string> OutputBytesOnly(std::vector<std::string> log) {
  for (auto& entry : log)
    if (entry.rfind("output ", 0) == 0) entry.resize(entry.find(' ', 7));
  return log;
}

// Compares the two logs line by line and reports the first difference with its context.
void ExpectSameRun(const Scenario& s, Way way) {
  std::vector<std::string> stepped = Drive(s, Way::Stepping);
  std::vector<std::string> fast = Drive(s, way);
  if (way == Way::Native) {
    stepped = OutputBytesOnly(std::move(stepped));
    fast = OutputBytesOnly(std::move(fast));
  }
  const char* engine = way == Way::Native        ? "native"
                       : way == Way::Interpreter ? "interpreter"
                                                 : "watching";
  const std::size_t common = std::min(stepped.size(), fast.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (stepped[i] != fast[i]) {
      ADD_FAILURE() << engine << ", " << s.label << ": entry " << i << " of " << stepped.size()
                    << "\n  stepping: " << stepped[i] << "\n  engine:   " << fast[i]
                    << (i > 0 ? "\n  before:   " + stepped[i - 1] : "");
      return;
    }
  }
  EXPECT_EQ(stepped.size(), fast.size())
      << engine << ", " << s.label << ": the logs agree up to entry " << common << ", last "
      << (common > 0 ? stepped[common - 1] : "");
}

// Every engine that a free run may use, against stepping: the interpreter and the native one,
// with the watches compiled in, and the watching path (ExecuteStep itself with checks around
// it) where something stops it.
void ExpectSameRun(const Scenario& s) {
  ExpectSameRun(s, Way::Interpreter);
  ExpectSameRun(s, Way::Native);
  if (!s.watches.empty() || !s.stops.empty() || s.cursor > 0) ExpectSameRun(s, Way::Watching);
}

MachineSettings Settings(std::int32_t memSize, int fatal = 0,
                         const InstructionSet& set = DefaultInstructions) {
  MachineSettings s;
  s.MemSize = memSize;
  s.FatalValueHigh = (fatal & 1) ? 1 : 0;
  s.FatalValueLow = (fatal & 2) ? 1 : 0;
  s.FatalPtrHigh = (fatal & 4) ? 1 : 0;
  s.FatalPtrLow = (fatal & 8) ? 1 : 0;
  s.Instructions = set;
  return s;
}

// Random programs rich in what the engine fuses: runs, straight stretches, loops counting a cell
// down or up with other cells changed, pointer scans, comments between everything, I/O.
class ProgramMaker {
 public:
  explicit ProgramMaker(std::uint32_t seed) : rng_(seed) {}

  std::string Make() { return Sequence(0); }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  std::string Run() {
    static const char kRunChars[] = "+-><";
    const int length = Below(10) == 0 ? 250 + Below(20) : 1 + Below(4);
    return std::string(static_cast<std::size_t>(length), kRunChars[Below(4)]);
  }

  std::string Comment() {
    static const char* kComments[] = {" ", "\r\n", "x", "  ", "\x15", "ab"};
    return kComments[Below(6)];
  }

  std::string Stretch() {
    std::string s;
    for (int n = 1 + Below(4); n > 0; --n) {
      s += Run();
      if (Below(3) == 0) s += Comment();
    }
    return s;
  }

  // A loop body of runs with no net pointer move.
  std::string Balanced() {
    std::string s;
    int shift = 0;
    for (int n = 1 + Below(3); n > 0; --n) {
      const int move = Below(9) - 4;
      shift += move;
      s += std::string(static_cast<std::size_t>(std::abs(move)), move > 0 ? '>' : '<');
      if (Below(4) == 0) s += Comment();
      const int amount = Below(8) == 0 ? 254 + Below(4) : 1 + Below(3);
      s += std::string(static_cast<std::size_t>(amount), Below(2) ? '+' : '-');
    }
    s += std::string(static_cast<std::size_t>(std::abs(shift)), shift > 0 ? '<' : '>');
    return s;
  }

  // Gives a few cells next to each other values, so that loops and scans have work to do.
  std::string Fill() {
    std::string s;
    const int cells = 1 + Below(5);
    for (int i = 0; i < cells; ++i)
      s += std::string(static_cast<std::size_t>(1 + Below(12)), '+') + ">";
    return s + std::string(static_cast<std::size_t>(cells - Below(cells + 1)), '<');
  }

  std::string Loop(int depth) {
    switch (Below(8)) {
      case 0:
      case 1: {  // counted down or up by one, other cells changed
        const std::string counter = Below(3) ? "-" : "+";
        return Below(2) ? "[" + counter + Balanced() + "]" : "[" + Balanced() + counter + "]";
      }
      case 2:
        return Below(2) ? "[-]" : "[+]";
      case 3: {  // a pointer scan, or a walk that changes each cell it leaves
        static const char* kChanges[] = {"", "", "-", "+", "+++"};
        return "[" + std::string(kChanges[Below(5)]) +
               std::string(static_cast<std::size_t>(1 + Below(3)), Below(2) ? '>' : '<') +
               (Below(4) == 0 ? Comment() : "") + "]";
      }
      case 4:  // counted by two, not counted, or moving: not folded
        switch (Below(4)) {
          case 0:
            return "[--" + Balanced() + "]";
          case 1:
            return "[" + Balanced() + "]";
          case 2: {
            // A row's values moved along, each pass into the cell the pass before emptied.
            const std::string right(static_cast<std::size_t>(1 + Below(3)), '>');
            const std::string left(right.size(), '<');
            return Below(2) ? "[>[-" + right + "+" + left + "]<" + left + "]"
                            : "[<[-" + left + "+" + right + "]>" + right + "]";
          }
          default:
            return "[>-]";
        }
      default:
        return "[" + Sequence(depth + 1) + "]";
    }
  }

  std::string Sequence(int depth) {
    std::string s;
    for (int n = 1 + Below(depth == 0 ? 10 : 4); n > 0; --n) {
      const int kind = Below(20);
      if (kind < 6)
        s += Stretch();
      else if (kind < 13 && depth < 3)
        s += Loop(depth);
      else if (kind < 15)
        s += Fill();
      else if (kind == 15 || kind == 16)
        s += '.';
      else if (kind == 17)
        s += ',';
      else
        s += Comment();
    }
    return s;
  }

  std::mt19937 rng_;
};

std::string Translate(std::string text, const InstructionSet& set) {
  for (char& c : text) {
    for (int i = 0; i < kInstructionCount; ++i)
      if (c == DefaultInstructions[static_cast<std::size_t>(i)]) {
        c = set[static_cast<std::size_t>(i)];
        break;
      }
  }
  return text;
}

TEST(Engine, CorpusProgramsRunAsWhenStepping) {
  struct Case {
    std::string name;
    std::int64_t interval;
    int wholeTapeEvery;
    std::int64_t moveLimit;
    std::int32_t memSize = 32767;  // small ones make the programs wrap
  };
  const std::vector<Case> cases = {
      {"rot13", 100, 1, kNoStop},
      {"rot13", 100, 1, 1'000'000, 2},
      {"numwarp", 100, 20, kNoStop},
      {"numwarp", 100, 20, 1'000'000, 4},
      {"cristofd-misctest", 1, 1, kNoStop},
      {"cristofd-endtest", 7, 1, kNoStop},
      {"bench2", 100, 1000, 5'000'000},
      {"bench2", 9973, 10, kNoStop},
      {"cristofd-30000", 1000, 100, kNoStop},
      {"cristofd-30000", 1000, 100, 30'000'000, 29999},
      {"cristofd-30000", 1000, 100, 3'000'000, 100},
      {"long", 99991, 10, 300'000'000},
      {"long", 99991, 10, 30'000'000, 5},
      {"mandelbrot", 99991, 10, 20'000'000},
      {"mandelbrot", 997, 200, 2'000'000, 40},
      {"hanoi", 99991, 10, 20'000'000},
      {"factor", 9973, 100, 20'000'000},
  };
  TW_SKIP_WITHOUT_CORPUS();
  for (const auto& c : cases) {
    Scenario s;
    s.label = c.name;
    s.program = Corpus(c.name + ".b");
    ASSERT_FALSE(s.program.empty()) << c.name;
    s.input = Corpus(c.name + ".in");
    s.interval = c.interval;
    s.wholeTapeEvery = c.wholeTapeEvery;
    s.moveLimit = c.moveLimit;
    s.settings = Settings(c.memSize);
    s.label += " memsize " + std::to_string(c.memSize);
    ExpectSameRun(s);
  }
}

TEST(Engine, RandomProgramsRunAsWhenSteppingWithEverySetting) {
  const InstructionSet letters{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // A hand-edited set: the first '+' wins, so '-' is a comment and the decrement never exists.
  const InstructionSet twice{'+', '+', '>', '<', '.', ',', '[', ']'};
  const InstructionSet withMask{'+', '\x15', '>', '<', '.', ',', '[', ']'};
  struct Setting {
    std::int32_t memSize;
    int fatal;
    InstructionSet set;
  };
  const std::vector<Setting> settings = {
      {32767, 0, DefaultInstructions},
      {0, 0, DefaultInstructions},
      {2, 0, DefaultInstructions},
      {3, 0, DefaultInstructions},
      {7, 0, DefaultInstructions},
      {16, 0, DefaultInstructions},
      {2, 1, DefaultInstructions},
      {3, 2, DefaultInstructions},
      {7, 4, DefaultInstructions},
      {3, 8, DefaultInstructions},
      {5, 3, DefaultInstructions},
      {9, 12, DefaultInstructions},
      {32767, 15, DefaultInstructions},
      {1, 0, DefaultInstructions},
      {65536, 0, DefaultInstructions},
      {65536, 15, DefaultInstructions},
      {4, 0, letters},
      {3, 0, twice},
      {3, 0, withMask},
  };
  const std::int64_t intervals[] = {1, 3, 100};
  ProgramMaker maker(20240611);
  int count = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string program = maker.Make();
    for (const auto& setting : settings) {
      for (std::int64_t interval : intervals) {
        Scenario s;
        s.program = Translate(program, setting.set);
        s.settings = Settings(setting.memSize, setting.fatal, setting.set);
        s.input = "hello, world: input for the program";
        s.interval = interval;
        s.moveLimit = interval == 100 ? 50000 : 3000 * interval;
        s.label = "program " + std::to_string(round) + " memsize " +
                  std::to_string(setting.memSize) + " fatal " + std::to_string(setting.fatal) +
                  " set " + ToString(setting.set) + " interval " + std::to_string(interval) + "\n" +
                  program;
        ExpectSameRun(s);
        ++count;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(count, 0);
}

TEST(Engine, CursorTargetsAtEveryPosition) {
  std::vector<std::string> programs = {
      "++[->+++<]>[-<++>]<[>+>+<<-] x >>[<]++++[>++++<-]>.\r\n[-]+[>>+<<-]",
      "+++++[>+++++[>+++[-]>++<<-]<-]>>>[<+>-]<<<[[>]<]",
  };
  if (HaveCorpus()) programs.push_back(Corpus("cristofd-misctest.b"));
  for (const auto& program : programs) {
    for (std::int32_t target = 0; target <= static_cast<std::int32_t>(program.size()) + 1;
         ++target) {
      for (std::int64_t interval : {std::int64_t{1}, std::int64_t{100}}) {
        Scenario s;
        s.program = program;
        s.cursor = target;
        s.interval = interval;
        s.settings = Settings(40);
        s.label = "target " + std::to_string(target) + " interval " + std::to_string(interval) +
                  " in " + program.substr(0, 40);
        ExpectSameRun(s);
      }
    }
  }
}

TEST(Engine, BreakpointsAtEveryPositionAreArrivedAtAsWhenStepping) {
  // One stop at each position in turn, and with it a second one inside a folded loop, so that
  // loops around, before and after a stop keep their folded forms only where stepping agrees.
  const std::vector<std::string> programs = {
      "++[->+++<]>[-<++>]<[>+>+<<-] x >>[<]++++[>++++<-]>.\r\n[-]+[>>+<<-]",
      "+++++[>+++++[>+++[-]>++<<-]<-]>>>[<+>-]<<<[[>]<]",
      "-[->+>+++<<]>>[-]<[>>>>-----<<<<-]>>>>[<<<+>>>+]-[>>>>>]+[<]",
  };
  for (const auto& program : programs) {
    const auto length = static_cast<std::int32_t>(program.size());
    for (std::int32_t pos = 1; pos <= length; ++pos) {
      for (std::int64_t interval : {std::int64_t{1}, std::int64_t{100}}) {
        Scenario s;
        s.program = program;
        s.stops = {pos};
        if (pos != 4) s.stops.push_back(4);
        std::sort(s.stops.begin(), s.stops.end());
        s.interval = interval;
        s.settings = Settings(40);
        s.label = "stop " + std::to_string(pos) + " interval " + std::to_string(interval) + " in " +
                  program.substr(0, 40);
        ExpectSameRun(s);
      }
    }
  }
}

TEST(Engine, RandomProgramsWithBreakpointsAndWatches) {
  ProgramMaker maker(20261215);
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const std::string program = maker.Make();
    const auto length = static_cast<std::int32_t>(program.size());
    for (int fatal : {0, 15}) {
      Scenario s;
      s.program = program;
      s.settings = Settings(7, fatal);
      s.input = "some input";
      s.moveLimit = 20000;
      std::uniform_int_distribution<std::int32_t> anywhere(1, length);
      for (int i = 0; i < 3; ++i) s.stops.push_back(anywhere(rng));
      std::sort(s.stops.begin(), s.stops.end());
      s.label =
          "program " + std::to_string(round) + " fatal " + std::to_string(fatal) + "\n" + program;
      ExpectSameRun(s);
      // Watches on a changing cell and on a value, with the breakpoints.
      s.watches = {{1, std::nullopt}, {2, std::uint8_t{3}}};
      ExpectSameRun(s);
      // The pointer watched, alone and among the cells.
      s.watches = {{3, std::nullopt, true}};
      ExpectSameRun(s);
      s.watches = {{1, std::nullopt}, {0, std::nullopt, true}, {2, std::uint8_t{3}}};
      ExpectSameRun(s);
      // More watches than a check keeps without an allocation, each cell watched more than once.
      s.watches.clear();
      for (std::int32_t i = 0; i < 20; ++i)
        s.watches.push_back({i % 7, i % 3 == 0 ? std::optional<std::uint8_t>(i) : std::nullopt});
      ExpectSameRun(s);
      if (HasFailure()) return;
    }
  }
}

TEST(Engine, FoldedLoopsStopAtTheCheckTheStepsWouldReach) {
  // Loops of many passes with every kind of check spacing, so that checks fall inside passes,
  // on their edges and on the loop's entry.
  const std::string program =
      "-[->+>+++<<]>>[-]<[>>>>>>>>-----<<<<<<<<-]>>>>>>>>[<<<<<<<+>>>>>>>+]-[>>>>>]+[<]"
      "++++[->>>>++++++++<<<<]>>>>[[-]>+<]";
  for (std::int64_t interval = 1; interval <= 40; ++interval) {
    Scenario s;
    s.program = program;
    s.interval = interval;
    s.settings = Settings(200);
    s.label = "interval " + std::to_string(interval);
    ExpectSameRun(s);
  }
}

TEST(Engine, ScansByOneCellNearTheEdgeStopWhereTheStepsDo) {
  // A scan by one cell tests the first cells it comes to at once where they are all on the
  // tape: from every distance to the edge up to a few past that many, over non-zero cells that
  // reach the edge, with no 0 among them, a 0 on the edge, or one halfway.
  const auto times = [](const std::string& piece, std::int32_t n) {
    std::string out;
    for (std::int32_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::int32_t memSize = 60;
  for (std::int32_t d = 0; d <= 22; ++d)
    for (const std::int32_t zero : {-1, d, d / 2}) {
      // The row from the pointer at the scan's start (cell `from`) to the edge; `zero` cells on.
      const std::int32_t from = memSize - d;
      Scenario right;
      right.program = times(">", from) + "-" + times(">-", d) + times("<", d) +
                      (zero >= 0 ? times(">", zero) + "+" + times("<", zero) : "") + "[>]+.";
      Scenario left;
      left.program = "-" + times(">-", d) +
                     (zero >= 0 ? times("<", zero) + "+" + times(">", zero) : "") + "[<]+.";
      for (const auto& [scan, fatal] : {std::pair{right, 4}, std::pair{left, 8}})
        for (const int withSwitch : {0, fatal}) {
          Scenario s = scan;
          s.settings = Settings(memSize, withSwitch);
          s.interval = 100000;
          s.label = s.program + " fatal " + std::to_string(withSwitch);
          ExpectSameRun(s);
          if (HasFailure()) return;
        }
    }
}

TEST(Engine, LongScansFindTheirZeroOrLeaveTheTapeAsTheStepsDo) {
  // Scans longer than a few cells search for their zero at once; with no zero before the tape's
  // end they wrap or are stopped by a pointer switch, and the stop can fall on any pass.
  std::string fill = "-";
  for (int i = 0; i < 40; ++i) fill += ">-";
  const std::string program = fill + "[<]>[>]<[-]<<<<<<<<<<[<]<[-]>>[>]<<<[<]+[>]>>.";
  struct Setting {
    std::int32_t memSize;
    int fatal;
  };
  for (const Setting setting :
       {Setting{300, 0}, Setting{40, 0}, Setting{45, 0}, Setting{41, 12}, Setting{60, 12}}) {
    for (std::int64_t interval : {1, 2, 3, 7, 10, 33, 100}) {
      Scenario s;
      s.program = program;
      s.interval = interval;
      s.settings = Settings(setting.memSize, setting.fatal);
      s.moveLimit = 20000;
      s.label = "memsize " + std::to_string(setting.memSize) + " fatal " +
                std::to_string(setting.fatal) + " interval " + std::to_string(interval);
      ExpectSameRun(s);
    }
  }
}

TEST(Engine, WideScansFindTheirZeroOrLeaveTheTapeAsTheStepsDo) {
  // Scans by several cells each way, and walks (a scan that changes each cell it leaves) by one
  // or several: with enough moves allowed they check only the tape's edge per pass; they end on
  // a 0, at the edge (wrapping or a pointer switch) or, with fewer moves allowed, at a stop on
  // any pass.
  const auto times = [](const std::string& piece, std::int32_t n) {
    std::string out;
    for (std::int32_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  std::vector<Scenario> runs;
  // Over a row of non-zero cells, from every distance to its end: on the short tapes the row
  // reaches the edge and the stride's cells past it are 0, so that a scan that wraps stops
  // there; on the long one the row lies inside, a 0 on each side, and is longer than the cells
  // a scan compares at once. On the tape of 160 cells the row reaches the edge and is long
  // enough for a scan by 9 to test eight passes at once up to the last cells before it.
  // The row holds 255, which a walk's + makes 0 behind it.
  // A scan's stride may also be split by a line break into two runs, each a step of its own.
  for (const auto& [change, split] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"-", false}, {"+", false}, {"+++", false}, {"", true}})
    for (const std::int32_t memSize : {30, 41, 160, 300})
      for (const std::int32_t stride : {1, 2, 3, 4, 5, 9}) {
        if (stride == 1 && change.empty()) continue;  // memchr's, in the tables above
        for (std::int32_t start = 0; start < stride; ++start) {
          const std::int32_t from = memSize == 300 ? 20 : 0;  // where the row begins
          const std::int32_t to = memSize == 300 ? 91 : memSize;
          std::string step(static_cast<std::size_t>(stride), '>');
          std::string back(static_cast<std::size_t>(stride), '<');
          if (split) {
            step.insert(1, "\r\n");
            back.insert(back.size() - 1, "\r\n");
          }
          Scenario right;
          right.program = times(">", from + stride) + "-" + times(">-", to - from - stride) +
                          times("<", to - from - stride - start) + "[" + change + step + "]+.";
          Scenario left;
          left.program = times(">", from) + "-" + times(">-", to - from - stride) +
                         times("<", start) + "[" + change + back + "]+.";
          // Wrapping, stopped by the switch of its edge, by both.
          for (const auto& [s, fatal] : {std::pair{right, 4}, std::pair{left, 8}})
            for (const int withSwitch : {0, fatal, 12}) {
              runs.push_back(s);
              runs.back().settings = Settings(memSize, withSwitch);
            }
        }
      }
  // The first 0 at every distance from where a scan begins, either way: a scan that tests
  // many cells at once, or that goes on past the first of them with memchr, skips none.
  for (const std::int32_t stride : {1, 2, 5, 9})
    for (std::int32_t passes = 1; passes <= 40; ++passes) {
      const std::string step(static_cast<std::size_t>(stride), '>');
      const std::string back(static_cast<std::size_t>(stride), '<');
      Scenario right;
      right.program = times(">", 3) + times("-" + step, passes) + times(back, passes) + "[" +
                      step + "]+.";
      Scenario left;
      left.program = times(">", 3 + 40 * stride) + times("-" + back, passes) +
                     times(step, passes) + "[" + back + "]+.";
      for (Scenario* s : {&right, &left}) {
        s->settings = Settings(3 + 41 * stride + 20);
        runs.push_back(*s);
      }
    }
  // Scans of several strides after one another, on tapes shorter and longer than their row.
  const std::string row = "-" + times(">-", 40);
  for (const auto& [memSize, fatal] :
       std::vector<std::pair<std::int32_t, int>>{{300, 0}, {17, 0}, {8, 0}, {44, 0}, {300, 12}}) {
    Scenario s;
    s.program = row +
                "[<<<]>[>>]<<[<<<<<<<<<]+[>>>>>>>>>]>>[-]<<<<<<<<<<<[<<<<<<<<<]"
                ">>+[>>>>>>>>>>>>]<[<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<]-[>>>>]>.";
    s.settings = Settings(memSize, fatal);
    runs.push_back(s);
  }
  for (Scenario s : runs) {
    for (std::int64_t interval : {1, 5, 33, 1000, 100000}) {
      s.interval = interval;
      s.moveLimit = 20000;
      s.watches.clear();
      s.label = s.program + " memsize " + std::to_string(s.settings.MemSize) + " fatal " +
                std::to_string(s.settings.FatalPtrHigh * 4 + s.settings.FatalPtrLow * 8) +
                " interval " + std::to_string(interval);
      ExpectSameRun(s);
      // A watch on a cell the scans pass over (on the tape, which may be shorter than 10
      // cells): scans change nothing and keep their speed; walks change it, seen pass by pass.
      s.watches = {{std::min<std::int32_t>(9, s.settings.MemSize), std::nullopt}};
      ExpectSameRun(s);
      if (HasFailure()) return;
    }
  }
}

// A scan right after a loop end is come to with its cell 0 once the loop ends, whatever ends
// the loop's body (a block, a stretch, a block whose runs may be fatal): it tests the cell
// rather than go on as the scans a loop start found non-zero do.
TEST(Engine, ScansAfterALoopEndTestTheirCell) {
  for (const auto& [program, fatal] : std::vector<std::pair<std::string, int>>{
           {"+>+>+<<[->+>][<]>.", 0},
           {">>>>+<+<+[-<+<][>]<.", 0},
           {"+>+>+<<[[-]>+>][<]>.", 0},
           {"+++[->++<][<]>.", 1},
           {"+>+>+<<[->+>][<<]>.", 0}}) {
    for (const std::int64_t interval : {1, 3, 100000}) {
      Scenario s;
      s.program = program;
      s.settings = Settings(7, fatal);
      s.interval = interval;
      s.label = program + " interval " + std::to_string(interval);
      ExpectSameRun(s);
    }
  }
}

// A program on a tape of `memSize` cells, checked every `interval` moves.
Scenario Checked(const std::string& program, std::int32_t memSize, std::int64_t interval) {
  Scenario s;
  s.program = program;
  s.settings = Settings(memSize);
  s.interval = interval;
  s.label = program + " interval " + std::to_string(interval);
  return s;
}

// A block whose first run is on the cell a bracket test just left in a register starts from
// that register when it is come to from the test, and from the cell elsewhere (a run resumed
// there, a jump from another place): digit loops as factor.b has them, loops whose last block
// tests the cell the loop begins on, and the node after a loop.
TEST(Engine, BlocksStartFromTheCellTheBracketLeftInARegister) {
  std::vector<std::string> programs;
  for (int v = 0; v <= 11; ++v)
    programs.push_back(std::string(static_cast<std::size_t>(v), '+') +
                       "[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[++++++++++[+>-<]"
                       ">>-<<]]]]]]]]]]]>.>.");
  // Counted by two, not folded: the loop end goes back to the block with its cell in al, and
  // the block after the loop takes the 0 the loop ended on.
  programs.push_back("++++++++[-->+<]+++>.<.");
  programs.push_back("++++++++[-->+<]>.");
  // Come to from a test of the cell in memory: the register holds something else (4 here).
  programs.push_back("++++>++++++<[-]>[-->+<]>.");
  for (const std::string& program : programs)
    for (const std::int64_t interval : {1, 2, 3, 7, 100000}) {
      Scenario s = Checked(program, 16, interval);
      ExpectSameRun(s);
      s.watches = {{1, std::nullopt}};
      ExpectSameRun(s);
      if (HasFailure()) return;
    }
}

// Loops one inside the next, each entered after a block, as digit loops are: the levels a run
// goes down are checked once and done with their cells in registers, and each way out must
// leave the cells, the pointer and the moves as the steps do. Levels that move the pointer,
// change many cells, go deeper than a descent is made, or whose loop end goes back inside
// (a block before it); on small tapes whose edge a level's cells cross, with stops anywhere
// and a watch among the cells.
TEST(Engine, DescentsIntoNestedLoopsLeaveEachLevelAsTheStepsDo) {
  std::mt19937 rng(20270104);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::vector<std::string> programs = {
      // As factor.b compares digits: the levels take turns on two cells 8 apart.
      "+++++[->+++<]>[+>>>>>>>>[-<<<<<<<<+>>>>>>>>[-<<<<<<<<->>>>>+>>>[-<<<<<<<<+>>>>>>>>]]]"
      "<<<<<<<<[->>>>>>>>+<<<<<<<<]-<]>>>>>>>>.<<<.",
      // Deeper than a descent is made: the rest goes on as blocks, or as a descent of its own.
      "++++++++++++++++++++" + std::string("[->+<") +
          "[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<"
          "[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[-]]]]]]]]]]]]]]]]]]]]>.",
      // Its levels' moves end exactly at a check (interval 37, at 4403 moves).
      "++++++++<--><<-->>[>>++<<[>>++<<<+>-[>---<<+++>[<-->+<[>>--<<[<<->><<+>>>>+<<[-]]]-]-]]-]"
      ">.<<.",
      // A cell more each level, more than a descent holds.
      "+++++++++[>+>++>+++>++++>+++++>++++++>+++++++>++++++++>+++++++++<<<<<<<<<-]>"
      "[->[->[->[->[->[->[->[->[-]<]<]<]<]<]<]<]<]<.>.>.>.>.>.>.>.>.",
  };
  for (int round = 0; round < 48; ++round) {
    std::string program;
    // In the later rounds the cells hold values when the run comes to the descent, as in a loop
    // around one: a level's test must read its cell against what the levels above it added.
    if (round >= 24) {
      for (int cell = 0; cell < 5; ++cell)
        program += std::string(static_cast<std::size_t>(below(12)), '+') + ">";
      program += "<<<.";
    }
    program += std::string(static_cast<std::size_t>(below(12)), '+');
    const int levels = 2 + below(6);
    std::string closes;
    for (int level = 0; level < levels; ++level) {
      for (int i = 0, n = 1 + below(3); i < n; ++i) {
        const int offset = below(5) - 2;
        const std::string there(static_cast<std::size_t>(std::abs(offset)), offset < 0 ? '<' : '>');
        const std::string back(static_cast<std::size_t>(std::abs(offset)), offset < 0 ? '>' : '<');
        program +=
            there + std::string(static_cast<std::size_t>(1 + below(3)), "+-"[below(2)]) + back;
      }
      if (below(4) == 0) program += below(2) ? ">" : "<";
      program += "[";
      // A block before a loop end makes the loop go back to its level.
      closes = (below(3) == 0 ? std::string("-") : std::string()) + "]" + closes;
    }
    programs.push_back(program + "-" + closes + ">.<<.");
  }
  for (const std::string& program : programs)
    for (const std::int32_t memSize : {9, 16, 300})
      for (const std::int64_t interval : {1, 5, 37, 100000}) {
        Scenario s = Checked(program, memSize, interval);
        s.moveLimit = 6000;
        ExpectSameRun(s);
        s.watches = {{2, std::nullopt}};
        ExpectSameRun(s);
        if (HasFailure()) return;
      }
}

// A descent whose levels all test one cell takes its way out from that cell's value as it
// enters: every value in turn, for levels that take 1 or 2 off it or add to it, past the last
// level into a loop that goes on, with the loop ends between ways that take moves, and where
// the ways do not all go on at the same place or test the same cell.
TEST(Engine, DescentsThatLookUpTheirWayTakeTheWayEachValueGives) {
  const std::vector<std::string> descents = {
      ">[->>+<<[->>+<<[->>+<<[->>+<<]]]]",
      ">[-->+>+<<[--<+>[-->>+<<[-]]]]",
      ">[+>+<[->+<<+>[++>>+<<[->>>+<<<]]]]",
      // A loop end that goes back: the ways out go on at different places.
      ">[->>+<<[->>+<<[->>+<<[->>+<<]]>>>+<<<]]",
      // Levels that test different cells: the next one, then the first again.
      ">[->+>[-<+<[-]]]",
      ">[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->+<[->--------->>>>>>>>>+<<<<<<<<<<[->+<]]]]]"
      "]]]]]]",
  };
  for (const std::string& descent : descents)
    for (int v = 0; v < 256; v += v < 24 || v > 240 ? 1 : 37) {
      // The value comes from a loop before, and the descent begins a loop's body, so that it
      // is not done with what comes before it.
      const std::string program = std::string(static_cast<std::size_t>(v), '+') + "[->+<]+[" +
                                  descent + "<-]>.>.>.>>>>>>>>>>.";
      for (const std::int64_t interval : {3, 100000}) {
        Scenario s = Checked(program, 32, interval);
        s.moveLimit = 20000;
        ExpectSameRun(s);
        if (HasFailure()) return;
      }
    }
}

// A run that begins where the user changed a cell in a pause finds what the code before that
// place would not have left there:
// - a loop end right after another loop's end tests a cell that loop left 0, so the code
//   before it goes on past it without a test, but a run that begins on it tests the cell: after
//   a counted loop, a scan and a loop that stays a loop, inside a row of them, and, in a set
//   whose loop start is the comment mark (no step), a loop end that goes back to itself;
// - a loop whose body is a stretch that counts its cell takes its passes from the counter, but
//   a run that begins on its body's first step with the counter 0 takes 256 passes.
// The state is compared with stepping's at every crossing of a multiple of 50 moves.
TEST(Engine, RunsBegunWhereACellWasChangedInAPauseAgreeWithTheSteps) {
  struct Paused {
    std::string program;
    std::int32_t at;  // where the run is paused, and the cell set to `value`
    std::uint8_t value;
    InstructionSet set = DefaultInstructions;
  };
  const std::vector<Paused> cases = {
      {"++[->+[-]]>.", 10, 3},
      {"+[>+[>+[-]]]>.", 11, 3},
      {"+[>+[>+[-]]]>.", 12, 3},
      {"+>+>+<<[[>]]>.", 12, 3},
      {"+[>+[>+.<-]]>>.", 12, 3},
      {"\x15]\x15]", 4, 3, {'+', '-', '>', '<', '.', ',', '\x15', ']'}},
      {"+++>++<[->[->+<]>[-<+>]<<]>.", 9, 0},
      {"+++>++<[->[->+<]>[-<+>]<<]>.", 9, 200},
      {"--->++<[+>[->++<]>[-<+>]<<]>.", 9, 0},
  };
  for (const Paused& c : cases) {
    const MachineSettings settings = Settings(16, 0, c.set);
    const StepContext ctx(settings);
    // From the pause on by one way, the state at each check and at the end, with the output.
    const auto run = [&](Way way) {
      MachineState m = Prepared(c.program, settings);
      std::vector<std::string> log;
      Recorder hooks(m, log);
      while (m.InstrPos != c.at) hooks.Act(ExecuteStep(m, ctx, hooks));
      m.Tape[static_cast<std::size_t>(m.CellPtr)] = c.value;
      FreeRunEngine engine(way == Way::Native ? Engine::Native : Engine::Interpreter);
      if (way != Way::Stepping) engine.Compile(m, ctx, {}, NativeWhen::AtOnce);
      const auto length = static_cast<std::int32_t>(c.program.size());
      std::int64_t nextCheck = (m.Moves / 50 + 1) * 50;
      while (m.Executing && m.InstrPos <= length && m.Moves < 100000) {
        if (way == Way::Stepping)
          hooks.Act(ExecuteStep(m, ctx, hooks));
        else
          hooks.Act(engine.RunUntil(m, ctx, hooks, nextCheck).step);
        if (m.Moves >= nextCheck) {
          nextCheck = (m.Moves / 50 + 1) * 50;
          log.push_back("check " + Describe(m, true));
        }
      }
      log.push_back("end " + Describe(m, true));
      return OutputBytesOnly(log);
    };
    const std::vector<std::string> stepped = run(Way::Stepping);
    EXPECT_EQ(run(Way::Interpreter), stepped) << c.program << " paused at " << c.at;
    EXPECT_EQ(run(Way::Native), stepped) << c.program << " paused at " << c.at;
  }
}

// A stretch checks the moves once for its counted loops at their longest, 255 passes: a stop
// from just before to just after the last of those passes is arrived at as when stepping.
TEST(Engine, StopsAroundCountedLoopsAtTheirLongestInAStretch) {
  for (const std::string program : {"-[->+<]>.", "+[+>++<]>.", ">+<-[->+>+<<]>>-<."}) {
    for (std::int64_t interval = 1200; interval <= 1300; ++interval) {
      ExpectSameRun(Checked(program, 9, interval));
      if (HasFailure()) return;
    }
  }
}

// The cells from the first, each a run of increments, the pointer then back on cell `at`.
std::string TapeOf(const std::vector<int>& cells, std::size_t at) {
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i)
    text += (i > 0 ? ">" : "") + std::string(static_cast<std::size_t>(cells[i]), '+');
  return text + std::string(cells.size() - 1 - at, '<');
}

// A loop whose pass is one stretch that moves the pointer bounds its passes once on entry by the
// tape, the watched cells and the moves left, and then checks only that bound; its passes after
// the first write the cells the pass before left 0 rather than add to them. Rows moved along as
// mandelbrot.b moves them, the first pass's target not 0, a block writing such a cell, counted
// loops from large values so that stops fall inside the passes, into either end of the tape, and
// a value carried along from pass to pass.
TEST(Engine, ShiftingLoopsAgreeWithTheStepsFromTheirFirstPassOn) {
  const std::vector<std::string> programs = {
      // Each pass moves a row's value two cells right, into the cell the pass before emptied.
      TapeOf({0, 200, 1, 7, 1, 190, 1, 250, 0, 4}, 6) + "[>[->>+<<]<<<]>.>.>.>.>.>.>.>.>.>.",
      // The same rightwards, and into the right end of the tape.
      TapeOf({5, 0, 201, 1, 9, 1, 180, 1, 3, 1}, 3) + "[<[-<<+>>]>>>]<.<.<.<.<.<.<.<.",
      // Rightwards, each pass adding up the row into the cell past the next flag.
      TapeOf({1, 30, 1, 40, 1, 50, 1, 60, 0, 7}, 0) + "[>[->>+<<]>]>.>.<<<<.",
      // A block sets the cell the pass before emptied, then a counted loop adds to it.
      TapeOf({0, 3, 1, 2, 1, 240, 1, 6}, 6) + "[>>+<[->+<]<<]>.>.>.>.>.>.>.>.",
      // A block changes, on the next pass, the cell next to the one the pass emptied, until
      // the tape's left end.
      TapeOf({9, 5, 3, 7, 2, 9}, 4) + "[>+[-<<+>>]<<]>.>.>.>.>.",
      // A cell emptied and then set again in the same pass is not 0 on the next.
      TapeOf({0, 20, 1, 7, 1, 190, 1, 250, 0, 4}, 6) + "[>[->>+<<]+<<<]>.>.>.>.>.>.>.>.>.>.",
      // Two counted loops a pass, one counting up, by three cells.
      TapeOf({0, 0, 0, 1, 9, 250, 1, 7, 100, 1, 200, 3}, 9) + "[>[->>>+<<<]>[+>>>+<<<]<<<<]>.>.",
      // Clears of the cells a pass finds, two of them a pass, one of a cell the pass before
      // left 0, with a counted loop between them.
      TapeOf({0, 3, 9, 1, 200, 7, 1, 6, 250, 1}, 9) + "[>[-]>[-]<<<]>.>.>.>.>.>.",
      TapeOf({1, 40, 5, 1, 30, 6, 1, 20, 7, 0}, 0) + "[>[-]>[-<+>]>]<<.<.<.<.<.<.",
      // A value carried along, as factor.b moves a digit down its row: each pass stores, where
      // the next pass reads it, the cell it read, which the next pass finds in its register;
      // the first pass too, when no pass leaves a 0 for the next.
      TapeOf({0, 5, 9, 1, 7, 8, 1, 3, 4, 1, 6, 200}, 9) + "[<[-]>>>[-<<<+>>>]+<<<<<]>.>.>.>.>.>.",
      TapeOf({200, 7, 1, 9, 5, 1, 4, 6, 1, 8, 3, 0}, 2) + "[>[-]<<<[->>>+<<<]>>>>>]<.<.<.<.<.",
  };
  for (const std::string& program : programs) {
    for (const std::int32_t memSize : {12, 16, 64}) {
      for (const int fatal : {0, 4, 8}) {
        for (const std::int64_t interval : {1, 7, 100, 1000, 3000, 100000000}) {
          Scenario s = Checked(program, memSize, interval);
          s.settings = Settings(memSize, fatal);
          s.label += " memsize " + std::to_string(memSize) + " fatal " + std::to_string(fatal);
          ExpectSameRun(s);
          if (HasFailure() || fatal != 0 || memSize != 16 || interval < 1000) continue;
          // Watched cells ahead of the loops, behind them, and where they begin.
          for (const std::int32_t cell : {3, 7, 0, 11})
            for (const auto value :
                 {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{0}}) {
              s.watches = {{cell, value}};
              ExpectSameRun(s);
            }
          s.watches = {{2, std::nullopt}, {9, std::nullopt}};
          ExpectSameRun(s);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A loop whose body is a stretch that keeps the pointer and counts its cell takes all its passes
// with its cells in registers when the moves left allow them all at their most, and else goes
// pass by pass. mandelbrot.b's loop, one counting up whose inner loop's passes double each
// pass, and one that holds more cells than there are registers; stops around the loops' ends,
// and watches on a cell they change and on one they do not.
TEST(Engine, CountedStretchLoopsAgreeWithTheSteps) {
  const std::string mandelbrots = "[-<<<<+>[<->-<<<<<<+>>>>>>]<[->+<]>>>>]<.<.<.<.<.<.<.<.<.";
  const std::vector<std::string> programs = {
      TapeOf({0, 0, 0, 0, 0, 2, 5, 0, 0, 7}, 9) + mandelbrots,
      // Its cells leave the tape's left end.
      TapeOf({0, 2, 5, 0, 0, 7}, 5) + mandelbrots,
      TapeOf({250, 3}, 0) + "[+>[->++<]>[-<+>]<<]>.>.",
      TapeOf({9, 1, 2}, 0) + "[->[->+<]>[-<+>]>+>+>++>+>+<<<<<<<]>.>.>.>.>.>.>.>.",
      // Not counted: an inner loop adds to the loop's cell (255 passes from 1, not 1); one
      // empties it and another fills it again, tripled (117 passes).
      TapeOf({1, 2}, 0) + "[->[-<+>>+<]>[-<+>]<<]>.",
      "+++[[->+<]>[-<+++>]<-]>.",
  };
  for (const std::string& program : programs) {
    for (const int fatal : {0, 8}) {
      for (const std::int64_t interval : {1, 7, 100, 150, 200, 250, 1000, 5000, 100000}) {
        Scenario s = Checked(program, 16, interval);
        s.settings = Settings(16, fatal);
        s.label += " fatal " + std::to_string(fatal);
        ExpectSameRun(s);
        if (interval != 100000 || fatal != 0) continue;
        for (const std::int32_t cell : {0, 1, 2, 5, 8, 15}) {
          s.watches = {{cell, std::nullopt}};
          ExpectSameRun(s);
        }
        if (HasFailure()) return;
      }
    }
  }
  // Not counted either, and endless: an inner loop empties the loop's cell and the pass then
  // sets it to 1. Counted, its passes would fit the moves left and never stop.
  for (const std::string program : {"+[[-]+]", "-[>+<[-]-]"}) {
    Scenario s = Checked(program, 16, 3000000);
    s.moveLimit = 3000000;
    ExpectSameRun(s);
  }
}

// The moves left bound a shifting loop's passes with each pass counted at its most. Here every
// pass takes its most (a counted loop from 255), and the stops fall where that bound is tight:
// a bound one pass too far crosses the stop.
TEST(Engine, ShiftingLoopsWhosePassesTakeTheirMostStopWhereTheStepsDo) {
  // 600 cells of 255, each emptied by a pass of `[-]>`.
  std::string program = ">";
  for (int i = 0; i < 600; ++i) program += "->";
  program += std::string(600, '<') + "[[-]>]<<.";
  for (std::int64_t interval = 290000; interval <= 310000; interval += 1700) {
    Scenario s = Checked(program, 1024, interval);
    s.label = "600 cells of 255 emptied by [[-]>], interval " + std::to_string(interval);
    ExpectSameRun(s);
  }
}

// The same up to the tape's end, where the passes' moves can use up exactly the moves left: a
// stop at every count of moves across the run.
TEST(Engine, ShiftingLoopsToTheTapesEndStopWhereTheStepsDoAtEveryCount) {
  std::string program = ">";
  for (int i = 0; i < 7; ++i) program += "->";
  program += std::string(7, '<') + "[[-]>]<<.";
  for (std::int64_t interval = 1; interval <= 3700; ++interval) {
    Scenario s = Checked(program, 7, interval);
    s.label = "7 cells of 255 to the end emptied by [[-]>], interval " + std::to_string(interval);
    ExpectSameRun(s);
    if (HasFailure()) return;
  }
}

// A stretch whose runs of a cell add up to nothing still changes the cell between them, which
// a watch on it sees when stepping.
TEST(Engine, WatchesSeeACellAStretchChangesAndRestores) {
  for (const std::string program :
       {"+++---", ">++<+++>--<---", "+>+<[>+++---<-]", "++[>+++---<-[-]]", "+[>--++>+<<[-]]"}) {
    for (const std::int32_t cell : {0, 1, 2}) {
      Scenario s;
      s.program = program;
      s.settings = Settings(9);
      s.watches = {{cell, std::nullopt}};
      s.label = "watch " + std::to_string(cell) + " in " + program;
      ExpectSameRun(s);
    }
  }
}

void ExpectSameCounts(const Scenario& s);

// Loops whose counted inner loops run from cells the pass itself sets (or finds as the pass
// leaves them) do all their passes at once in the native code; where a requirement, the tape,
// a watch or the stop does not allow it, the nodes inside go on one by one.
const std::vector<std::string>& ClosedLoopPrograms() {
  static const std::vector<std::string> programs = {
      // Inner counters set in the pass, cleared at its end.
      "+++++[>+++[->++<]>[-]<<-]>>>+.",
      // The requirement on cell 1 fails on entry: seven there, not 0.
      ">+++++++<+++++[>+++[->++<]>[-]<<-]>>.",
      // Counting up from 250.
      "------[>+++[->++<]>[-]<<+]>>>+.",
      // A cell the pass leaves at 3 and needs at 3 on entry.
      ">+++<++++[>[-]+++>++<<-]>>.",
  };
  return programs;
}

// Closed loops inside closed loops: a delay of three levels whose inner counters the outer
// passes set, and one whose inner loop needs a cell that the outer pass leaves as it found it,
// which it is or is not on entry.
const std::vector<std::string>& NestedClosedLoopPrograms() {
  static const std::vector<std::string> programs = {
      "++[>++++[>+++[->++<]>[-]<<-]<-]>>>.",
      "+++[>[-]++++[>[-]+++++[-]<-]<-]>+>+.",
      "++[>+++[>>+++[-]<<-]>>>+<<<<-]>>>>.",
      // The same with that cell not as the passes leave it on entry.
      ">>>+++++<<<++[>+++[>>+++[-]<<-]>>>+<<<<-]>>>>.",
  };
  return programs;
}

TEST(Engine, ClosedLoopsAreMadeWhereEveryPassDoesTheSame) {
  const MachineSettings settings;
  const StepContext ctx(settings);
  const auto closed = [&](const std::string& program) {
    const MachineState m = Prepared(program, settings);
    CompiledProgram compiled;
    compiled.Compile(m, ctx);
    int count = 0;
    for (const IrNode& n : compiled.ir.nodes) count += n.closed ? 1 : 0;
    return count;
  };
  for (const std::string& program : ClosedLoopPrograms()) EXPECT_EQ(closed(program), 1) << program;
  for (const std::string& program : NestedClosedLoopPrograms())
    EXPECT_GE(closed(program), 2) << program;
  // An inner loop from a cell that the pass leaves at no constant, a pointer that does not
  // come back, a counter that moves by two, output inside.
  for (const char* program :
       {"+++[>[->+<]>[-<+>]<<-]", "+++[>+++[->+<]<<-]", "+++[>+[-]<--]", "+++[>+[-]<.-]"})
    EXPECT_EQ(closed(program), 0) << program;
}

// What the nodes before a node checked of the tape, as the native code takes it for checked
// there: from the node at a position, the cells known to be on the tape.
TEST(Engine, CellsCheckedOnTheWayAreKnownWhereTheLoopsKeepThem) {
  const MachineSettings settings;
  const StepContext ctx(settings);
  struct Case {
    const char* program;
    std::int32_t pos;
    IrSpan known;
  };
  const Case cases[] = {
      // An inner loop's body at the pointer of the outer's knows what the outer's block checked.
      {">>[->+<[->+<]]", 9, {-2, 1}},
      // A pass that moves right leaves the cells behind on the tape; one that moves left cannot
      // take any but the pointer's as checked on its next pass.
      {">>[-[->+<]>]", 4, {-2, 0}},
      {">>[-[->+<]<]", 4, {0, 0}},
      // Skipped, a loop leaves only what was known before it.
      {">>[-[-]>>]<+", 11, {-2, 0}},
      // A scan goes only its way: what was checked behind it stays so, ahead nothing but the
      // pointer, and a run resumed inside it checks what a run begun at it would have.
      {">>+[<]>+", 7, {0, 0}},
      {">>+[>]<+", 7, {-2, 0}},
      {">>+[>]<+", 5, {-2, 0}},
      {">>+<<[>]<+", 9, {0, 0}},
      // Resumed inside a counted loop, the loop's own.
      {">>>[-<+>]", 5, {-3, 0}},
  };
  for (const Case& c : cases) {
    const MachineState m = Prepared(c.program, settings);
    CompiledProgram compiled;
    compiled.Compile(m, ctx);
    const std::vector<IrSpan> spans = compiled.ir.CheckedSpans();
    const std::int32_t entry = compiled.IndexAt(c.pos);
    const auto node = std::find_if(compiled.ir.nodes.begin(), compiled.ir.nodes.end(),
                                   [&](const IrNode& n) { return n.step == entry; });
    ASSERT_NE(node, compiled.ir.nodes.end()) << c.program;
    const IrSpan known = spans[static_cast<std::size_t>(node - compiled.ir.nodes.begin())];
    EXPECT_EQ(known.lo, c.known.lo) << c.program << " at " << c.pos;
    EXPECT_EQ(known.hi, c.known.hi) << c.program << " at " << c.pos;
  }
}

// After a scan the cells it went away from that were checked before it are not checked again.
// Scans both ways from a pointer moved `distance` cells from where cells were checked, then a
// move back by every count up to one past those cells, or ahead by every count into the tape's
// end, on tapes small enough for the scan to reach the end and wrap or stop there.
TEST(Engine, ScansKeepTheCellsCheckedBehindThem) {
  const auto mirrored = [](std::string text) {
    for (char& c : text) c = c == '>' ? '<' : c == '<' ? '>' : c;
    return std::string(12, '>') + text;
  };
  const auto times = [](const char* step, std::int32_t n) {
    std::string text;
    for (std::int32_t i = 0; i < n; ++i) text += step;
    return text;
  };
  for (std::int32_t distance = 1; distance <= 4; ++distance) {
    for (std::int32_t move = 1; move <= distance + 2; ++move) {
      const std::string checked = "+" + times(">", distance) + "+";
      for (const std::string& right :
           {checked + "[>]" + times("<", move) + "+", checked + "<[>]" + times(">", move) + "+",
            "+>+>+" + times("<", 2) + "[>]" + times(">", move) + "-"}) {
        for (const std::string& program : {right, mirrored(right)}) {
          for (const std::int32_t memSize : {distance + 1, distance + 2, distance + 4, 12, 13}) {
            for (const int fatal : {0, 4, 8}) {
              Scenario s = Checked(program, memSize, 100);
              s.settings = Settings(memSize, fatal);
              s.label += " memsize " + std::to_string(memSize) + " fatal " + std::to_string(fatal);
              ExpectSameRun(s);
            }
          }
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST(Engine, ClosedLoopsRunAsWhenStepping) {
  std::vector<std::string> programs = ClosedLoopPrograms();
  for (const std::string& p : NestedClosedLoopPrograms()) programs.push_back(p);
  for (const std::string& program : programs) {
    for (const std::int32_t memSize : {2, 3, 6, 300}) {
      for (const int fatal : {0, 4, 8, 12, 3}) {
        for (const std::int64_t interval : {1, 7, 40, 10000}) {
          Scenario s;
          s.program = program;
          s.settings = Settings(memSize, fatal);
          s.interval = interval;
          s.label = program + " memsize " + std::to_string(memSize) + " fatal " +
                    std::to_string(fatal) + " interval " + std::to_string(interval);
          ExpectSameRun(s);
          s.watches = {{2, std::nullopt}};
          ExpectSameRun(s);
          if (interval == 7) ExpectSameCounts(s);
          if (HasFailure()) return;
        }
      }
    }
    // A breakpoint on each instruction.
    for (std::int32_t pos = 1; pos <= static_cast<std::int32_t>(program.size()); ++pos) {
      Scenario s;
      s.program = program;
      s.settings = Settings(300);
      s.interval = 10000;
      s.stops = {pos};
      s.label = program + " breakpoint " + std::to_string(pos);
      ExpectSameRun(s);
      if (HasFailure()) return;
    }
  }
}

// Blocks and counted loops in a row are checked once on entry (tape, watches, moves) and their
// counted loops run without a branch on the counter; where the stop falls inside the row, on a
// counted loop's passes, or where the row reaches past either end of the tape, the steps decide.
TEST(Engine, StretchesOfBlocksAndCountedLoopsAgreeWithTheStepsAtTheirEdges) {
  const std::vector<std::string> programs = {
      // A loop whose pass is one stretch: a block, a counted loop, a block, its loop end.
      "++++[>+++[->>+<<]<-]>>>.",
      // Moving a cell left a pass through counted loops into the tape's left end, then the same
      // rightwards into its right end, and by two cells a pass through loops that are 0 as
      // often as not.
      "+>++>+>+++>+>++>+>+++>+[>[->>+<<]<<]",
      ">>>+>++>+>+++>+>++>+>+++>+<<<<<<<<[<[-<<+>>]>>]",
      "+>++>+>>+>+++>+>>+>++[>[->>>+<<<]<<<]",
      // Counted up, two counted loops in a row with nothing between, and one right before
      // its loop's end.
      "---[>>+++[+<+>]<<+]>[-]>[->+<][-<+>]",
      "+++[>+++[>+<-[->>+<<]]<-]>>>>.",
  };
  for (const std::string& program : programs) {
    for (const std::int32_t memSize : {9, 10, 11, 300}) {
      for (const int fatal : {0, 4, 8}) {
        for (const std::int64_t interval : {1, 2, 3, 5, 7, 13, 100}) {
          Scenario s;
          s.program = program;
          s.settings = Settings(memSize, fatal);
          s.interval = interval;
          s.moveLimit = 20000;
          s.label = program + " memsize " + std::to_string(memSize) + " fatal " +
                    std::to_string(fatal) + " interval " + std::to_string(interval);
          ExpectSameRun(s);
          s.watches = {{3, std::nullopt}};
          ExpectSameRun(s);
          if (interval >= 13) ExpectSameCounts(s);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Rows of clears read their cells for the moves alone, eight at a time where eight are in a row,
// and rows of cells given the same constant are stored several at once: rows of every length up
// to twenty, of 0, 1, 255 and 2, with a clear taking four moves a pass and a copy loop among
// them, through the tape's right end and with a watch in the row.
TEST(Engine, RowsOfClearsAndConstantsAgreeWithTheSteps) {
  for (std::int32_t length = 1; length <= 20; ++length) {
    std::vector<int> cells = {3};
    for (std::int32_t i = 1; i <= length; ++i) cells.push_back((i * 37) % 250 + 1);
    for (const std::string constant : {"", "+", "-", "++"}) {
      std::vector<std::string> rows(3);
      for (std::int32_t i = 0; i < length; ++i) {
        rows[0] += ">[-]" + constant;
        rows[1] += i == length / 2 ? ">[-+-]" + constant : ">[-]" + constant;
        rows[2] += i == length / 3 ? ">[->+<]" : ">[-]" + constant;
      }
      for (const std::string& row : rows) {
        const std::string program = TapeOf(cells, 0) + "[" + row +
                                    std::string(static_cast<std::size_t>(length), '<') + "-]>.";
        for (const std::int32_t memSize : {length, length + 1, length + 3}) {
          for (const int fatal : {0, 4}) {
            for (const std::int64_t interval : {7, 100, 100000}) {
              Scenario s = Checked(program, memSize, interval);
              s.settings = Settings(memSize, fatal);
              s.label += " memsize " + std::to_string(memSize) + " fatal " + std::to_string(fatal);
              ExpectSameRun(s);
              if (interval != 100000) continue;
              s.watches = {{std::min(length, 5), std::nullopt}};
              ExpectSameRun(s);
              ExpectSameCounts(s);
            }
          }
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST(Engine, RunToCursorAgreesWithTheStepsAtEveryCaret) {
  // Through the window's own loop: for each caret the state where Run to cursor pauses (or the
  // moves of the finished run) is the one that stepping to that position and one more step gives.
  const std::string program = "+++[->++>+<<]>[-<+>]\r\n>[[-]<]<<[>+<-]++.[->+<]";
  for (std::int64_t caret = 0; caret <= static_cast<std::int64_t>(program.size()); ++caret) {
    MachineSettings settings;
    MachineState state;
    FakeRunView view;
    RunControl run(state, settings, view);
    view.editorText = program;
    view.selectionStart = caret;
    run.RunToCursor();

    MachineState ref = Prepared(program, settings);
    const StepContext ctx(settings);
    std::vector<std::string> ignored;
    Recorder hooks(ref, ignored);
    bool hit = false;
    while (ref.InstrPos >= 1 && ref.InstrPos <= static_cast<std::int32_t>(program.size())) {
      hooks.Act(ExecuteStep(ref, ctx, hooks));
      if (caret > 0 && ref.InstrPos == caret) {
        hooks.Act(ExecuteStep(ref, ctx, hooks));
        hit = ref.InstrPos <= static_cast<std::int32_t>(program.size());
        break;
      }
    }
    SCOPED_TRACE("caret " + std::to_string(caret));
    EXPECT_EQ(state.Executing, hit);
    EXPECT_EQ(view.panels[2], std::to_string(ref.Moves) + " moves");
    if (hit) {
      EXPECT_TRUE(state.Paused);
      EXPECT_EQ(state.InstrPos, ref.InstrPos);
      EXPECT_EQ(state.CellPtr, ref.CellPtr);
      EXPECT_EQ(state.Tape, ref.Tape);
      EXPECT_EQ(view.caption, "Tapewright (Debugging)");
    }
  }
}

TEST(Engine, TheWindowYieldsWhereSteppingCrossesEachHundred) {
  // The clock moves on enough for every crossing of a multiple of 100 to yield; at each yield the
  // machine must be where stepping is after the step that crossed it.
  struct Case {
    std::string program;
    std::string input;
  };
  std::vector<Case> cases = {
      {"-[->+>+++<<]>>[-]<[>>>>>>>>-----<<<<<<<<-]+[>>>>>>>>[<<<<+>>>>-]+>]<<<<<<<<[<<<<<<<<]"
       "++++++[>+++++++++[-]<-]>>>>>>>>[-<<<<<<<<+>>>>>>>>]<<<<<<<<.",
       ""},
      {",[>++++++++[<++++>-]<.[-],]", "the quick brown fox jumps over the lazy dog"},
  };
  if (HaveCorpus()) cases.insert(cases.begin(), {Corpus("rot13.b"), Corpus("rot13.in")});
  for (const auto& c : cases) {
    ASSERT_FALSE(c.program.empty());
    MachineSettings settings;
    MachineState state;
    FakeRunView view;
    RunControl run(state, settings, view);
    view.editorText = c.program;
    view.tickStep = RunControl::kYieldIntervalMs;
    std::vector<std::string> seen;
    view.onEvents = [&] { seen.push_back(Describe(state, true)); };
    run.Run();
    for (std::size_t fed = 0; state.Executing && view.inputPanelShown && fed < c.input.size();)
      run.SubmitInput(c.input.substr(fed++, 1), "", false);

    MachineState ref = Prepared(c.program, settings);
    const StepContext ctx(settings);
    std::vector<std::string> log;
    Recorder hooks(ref, log);
    std::vector<std::string> expected;
    std::size_t fed = 0;
    while (ref.InstrPos >= 1 && ref.InstrPos <= static_cast<std::int32_t>(c.program.size())) {
      const std::int64_t before = ref.Moves;
      hooks.Act(ExecuteStep(ref, ctx, hooks));
      if (ref.Paused) {
        if (fed >= c.input.size()) break;
        ref.Tape[static_cast<std::size_t>(ref.CellPtr)] = static_cast<std::uint8_t>(c.input[fed++]);
        ++ref.InstrPos;
        ref.Paused = false;
        continue;
      }
      if (ref.Moves / 100 > before / 100) expected.push_back(Describe(ref, true));
    }
    std::string output;
    for (const auto& entry : log)
      if (entry.rfind("output ", 0) == 0) output += static_cast<char>(std::stoi(entry.substr(7)));
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(view.pane, output);
  }
}

// Output is handed over when the native code returns; a hook that stops the run then (a failed
// write) must end the engine's run there, not let it go on stepping.
TEST(Engine, TheNativeEngineReturnsWhenAHookStoppedTheRunDuringItsOutput) {
  // Each pass writes ten bytes and then leaves the native code at a pointer that wraps.
  const std::string program = "+[" + std::string(10, '.') + "<>]";
  const MachineSettings settings = Settings(2);
  MachineState m = Prepared(program, settings);
  const StepContext ctx(settings);
  FreeRunEngine engine;
  engine.Compile(m, ctx, {}, NativeWhen::AtOnce);
#if defined(__x86_64__)
  ASSERT_EQ(engine.Active(), Engine::Native);
#endif
  struct StopAtOutput final : MachineHooks {
    bool OutputChar(std::uint8_t) override { return ++outputs < 25; }
    bool FlushOutput() override { return true; }
    int outputs = 0;
  } hooks;
  StepResult r;
  while (r.end != StepEnd::Stopped && m.Moves < 10000)
    r = engine.RunUntil(m, ctx, hooks, 10000).step;
  // The third pass's bytes went out up to the refused one; nothing after them ran.
  EXPECT_EQ(r.end, StepEnd::Stopped);
  EXPECT_EQ(hooks.outputs, 25);
  EXPECT_EQ(m.InstrPos, 13);
  EXPECT_EQ(m.Moves, 2 + 2 * 13 + 10);
}

// A run starts in the interpreter and makes the native code once it has run long enough to pay
// for it; a program too big to compile quickly never is compiled.
TEST(Engine, NativeCodeIsMadeOnlyForHotRunsOfProgramsOfBoundedSize) {
  struct Quiet final : MachineHooks {
    bool OutputChar(std::uint8_t) override { return true; }
    bool FlushOutput() override { return true; }
  } hooks;
  const MachineSettings settings;
  const StepContext ctx(settings);
  // A loop that runs for ever, with a body of the given size.
  const auto runFor = [&](std::size_t bodySize, std::int64_t moves) {
    MachineState m = Prepared("+[" + std::string(bodySize, '>') + std::string(bodySize, '<') +
                                  std::string(bodySize, '.') + "]",
                              settings);
    FreeRunEngine engine;
    engine.Compile(m, ctx);
    EXPECT_EQ(engine.Active(), Engine::Interpreter);
    while (m.Moves < moves) engine.RunUntil(m, ctx, hooks, moves);
    return engine.Active();
  };
  // Seven steps and the end: due within eight steps' worth of moves.
  const std::int64_t due = 8 * FreeRunEngine::kMovesPerStepBeforeNative;
  EXPECT_EQ(runFor(1, due / 2), Engine::Interpreter);
#if defined(__x86_64__)
  EXPECT_EQ(runFor(1, due + 100), Engine::Native);
#endif
  const std::size_t big = FreeRunEngine::kNativeStepLimit;
  EXPECT_EQ(runFor(big, 2 * static_cast<std::int64_t>(big) * 40), Engine::Interpreter);
}

// The kinds of the IR's nodes of `program` compiled with `stops`, a letter each.
std::string NodeKinds(const std::string& program, const std::vector<std::int32_t>& stops = {}) {
  const MachineSettings settings;
  const MachineState m = Prepared(program, settings);
  CompiledProgram compiled;
  compiled.Compile(m, StepContext(settings), stops);
  std::string text;
  for (const IrNode& n : compiled.ir.nodes) text += "BOCLS.XPEG"[static_cast<int>(n.kind)];
  return text;
}

// The native code's nodes: a straight stretch is one block and a counted loop one node, unless
// a stop lies inside; then the stop is a node of its own and the loop stays a loop.
TEST(Engine, StopsSplitTheNativeNodesAndNothingElse) {
  const std::string program = "++>+<<[->>+<<]>.";
  const auto kinds = [&](const std::vector<std::int32_t>& stops) {
    return NodeKinds(program, stops);
  };
  // Block, Linear (its body and end gone), Block, Output, End.
  EXPECT_EQ(kinds({}), "BLGGB.E");
  // A stop on the third run splits the first stretch; one in the loop keeps it a loop.
  EXPECT_EQ(kinds({4}), "BPBLGGB.E");
  EXPECT_EQ(kinds({11}), "BOBPBCB.E");
}

// A scan's pass is pointer runs that all go one way, however many a line break makes of them;
// a pass that comes back, or changes a cell on the way, stays a loop.
TEST(Engine, ScansAreLoopsOfPointerRunsThatGoOneWay) {
  const std::pair<const char*, const char*> cases[] = {
      {"+[>>>]", "BSGGE"},   {"+[>>\r\n>]", "BSGGE"}, {"+[<<\n<\n<]", "BSGGE"},
      {"+[>>\n<]", "BOBCE"}, {"+[>\n+\n>]", "BOBCE"}, {"+[+>>\n>]", "BOBCE"},
      {"+[->\n>]", "BOBCE"},
  };
  for (const auto& [program, expected] : cases) EXPECT_EQ(NodeKinds(program), expected) << program;
}

// The profile's reference: stepping with ExecuteStep and adding one to every position of each
// step, so that a run of equal instructions counts each of its characters once per execution.
// Against it, the counting engine, which is also stepped at every check (as Trace is) and
// compiled afresh there with other stops and watches, so that its nodes' counts are
// folded into the entries in the middle of the run.
struct CountedRun {
  std::vector<std::int64_t> counts;  // by 1-based position
  std::string end;                   // the machine at the end
  std::int64_t moves = 0;
};

CountedRun RunCounting(const Scenario& s, bool stepping, Engine kind = Engine::Interpreter) {
  MachineState m = Prepared(s.program, s.settings);
  const StepContext ctx(s.settings);
  std::vector<std::string> ignored;
  Recorder hooks(m, ignored);
  CountedRun result;
  result.counts.assign(m.ProgramText.size() + 2, 0);
  FreeRunEngine engine(kind);
  ProfileTally tally;
  engine.CountInto(&tally);
  int compiles = 0;
  const auto compile = [&] {
    const bool with = ++compiles % 2 == 0;
    engine.Compile(m, ctx, with ? s.stops : std::vector<std::int32_t>{}, NativeWhen::AtOnce,
                   compiles % 3 == 0 ? s.watches : std::vector<Watch>{});
  };
  if (!stepping) compile();
  const auto step = [&] {
    if (!stepping) return hooks.Act(engine.Step(m, ctx, hooks));
    const std::int32_t pos = m.InstrPos;
    const std::int64_t before = m.Moves;
    hooks.Act(ExecuteStep(m, ctx, hooks));
    for (std::int64_t k = 0; k < m.Moves - before; ++k)
      ++result.counts[static_cast<std::size_t>(pos + k)];
  };
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  std::int64_t nextCheck = s.interval;
  std::size_t inputAt = 0;
  int waits = 0;
  int checks = 0;
  const auto running = [&] {
    return m.Executing && !m.Paused && m.InstrPos >= 1 && m.InstrPos <= length;
  };
  for (;;) {
    if (m.Paused && m.Executing) {
      if (!ServeInput(m, s.input, inputAt, waits)) break;
      continue;
    }
    if (!running()) break;
    if (stepping)
      step();
    else
      hooks.Act(engine.RunUntil(m, ctx, hooks, nextCheck).step);
    if (m.Moves >= nextCheck) {
      nextCheck = (m.Moves / s.interval + 1) * s.interval;
      if (m.Moves >= s.moveLimit) break;
      if (running()) step();
      // A native compile costs far more than the interpreter's: every 64th check is enough to
      // fold the native counts in the middle of a run.
      if (!stepping && (kind == Engine::Interpreter || ++checks % 64 == 0)) compile();
    }
  }
  result.end = Describe(m, true);
  result.moves = m.Moves;
  if (!stepping) {
    const ExecutionCounts counts = engine.Counts();
    EXPECT_EQ(counts.Total(), m.Moves) << s.label;
    for (std::size_t i = 0; i < counts.spans.size(); ++i) {
      const CountSpan& span = counts.spans[i];
      EXPECT_GT(span.count, 0) << s.label;
      if (i > 0) {
        EXPECT_GE(span.pos, counts.spans[i - 1].pos + counts.spans[i - 1].length);
      }
      for (std::int32_t k = 0; k < span.length; ++k)
        result.counts[static_cast<std::size_t>(span.pos + k)] = span.count;
    }
  }
  return result;
}

void ExpectSameCounts(const Scenario& s) {
  const CountedRun stepped = RunCounting(s, true);
  std::int64_t sum = 0;
  for (const std::int64_t count : stepped.counts) sum += count;
  EXPECT_EQ(sum, stepped.moves) << s.label;
  // A faulty engine may never end a program that ends when stepped: stopped a check past where
  // stepping ended, it fails on how the run ended rather than running out of memory.
  Scenario bounded = s;
  bounded.moveLimit = std::min(s.moveLimit, stepped.moves + s.interval);
  for (const Engine kind : {Engine::Interpreter, Engine::Native}) {
    const std::string label = s.label + (kind == Engine::Native ? " (native)" : " (interpreter)");
    const CountedRun counted = RunCounting(bounded, false, kind);
    ASSERT_EQ(stepped.end, counted.end) << label;
    for (std::size_t pos = 0; pos < stepped.counts.size(); ++pos) {
      if (stepped.counts[pos] != counted.counts[pos]) {
        ADD_FAILURE() << label << ": position " << pos << " stepped " << stepped.counts[pos]
                      << " times, counted " << counted.counts[pos];
        return;
      }
    }
  }
}

TEST(Profile, CountsAgreeWithACountingStepperOnTheCorpus) {
  struct Case {
    std::string name;
    std::int64_t interval;
    std::int64_t moveLimit;
    std::int32_t memSize = 32767;
  };
  const std::vector<Case> cases = {
      {"rot13", 1000, kNoStop},           {"rot13", 7, 1'000'000, 2},
      {"numwarp", 100, kNoStop},          {"cristofd-misctest", 1, kNoStop},
      {"cristofd-endtest", 7, kNoStop},   {"bench2", 9973, 20'000'000},
      {"cristofd-30000", 1000, kNoStop},  {"cristofd-30000", 997, 3'000'000, 100},
      {"factor", 999983, 50'000'000},     {"hanoi", 999983, 50'000'000},
      {"mandelbrot", 999983, 50'000'000}, {"long", 999983, 50'000'000, 5},
  };
  TW_SKIP_WITHOUT_CORPUS();
  for (const auto& c : cases) {
    Scenario s;
    s.program = Corpus(c.name + ".b");
    ASSERT_FALSE(s.program.empty()) << c.name;
    s.input = Corpus(c.name + ".in");
    s.interval = c.interval;
    s.moveLimit = c.moveLimit;
    s.settings = Settings(c.memSize);
    s.label = c.name + " memsize " + std::to_string(c.memSize);
    ExpectSameCounts(s);
  }
}

TEST(Profile, CountsAgreeWithACountingStepperOnRandomProgramsWithEverySwitch) {
  ProgramMaker maker(20261216);
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const std::string program = maker.Make();
    const auto length = static_cast<std::int32_t>(program.size());
    std::uniform_int_distribution<std::int32_t> anywhere(1, length);
    for (const int fatal : {0, 1, 2, 4, 8, 15}) {
      for (const std::int32_t memSize : {0, 2, 7, 32767}) {
        for (const std::int64_t interval : {1, 3, 100}) {
          Scenario s;
          s.program = program;
          s.settings = Settings(memSize, fatal);
          s.input = "hello, world: input for the program";
          s.interval = interval;
          s.moveLimit = 30000;
          for (int i = 0; i < 3; ++i) s.stops.push_back(anywhere(rng));
          std::sort(s.stops.begin(), s.stops.end());
          if (memSize >= 2) s.watches = {{1, std::nullopt}, {2, std::uint8_t{3}}};
          s.label = "program " + std::to_string(round) + " memsize " + std::to_string(memSize) +
                    " fatal " + std::to_string(fatal) + " interval " + std::to_string(interval) +
                    "\n" + program;
          ExpectSameCounts(s);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Scans long enough for the native code to search the tape instead of passing cell by cell.
TEST(Profile, LongScansCountEveryPass) {
  Scenario s;
  s.program = ">";
  for (int i = 0; i < 60; ++i) s.program += "+>";
  s.program += "<[<]>[>]";
  s.interval = 1000;
  s.label = "long scans";
  ExpectSameCounts(s);
}

// A whole counted run of `text` with the engine `kind`, from a tape that `prepare` may change.
struct ProfiledRun {
  ExecutionCounts counts;
  std::int64_t moves = 0;
  bool executing = false;
};

ProfiledRun RunProfiled(const std::string& text, const MachineSettings& settings, Engine kind,
                        const std::function<void(MachineState&)>& prepare = {}) {
  MachineState m = Prepared(text, settings);
  const StepContext ctx(settings);
  std::vector<std::string> log;
  Recorder hooks(m, log);
  FreeRunEngine engine(kind);
  ProfileTally tally;
  engine.CountInto(&tally);
  engine.Compile(m, ctx, {}, NativeWhen::AtOnce);
  if (prepare) prepare(m);
  while (m.Executing && m.InstrPos <= static_cast<std::int32_t>(m.ProgramText.size()))
    hooks.Act(engine.RunUntil(m, ctx, hooks, kNoStop).step);
  return {engine.Counts(), m.Moves, m.Executing};
}

// A fatal error in the middle of a run counts only the instructions it completed, also when
// the native code leaves a stretch in its middle for the step that fails.
TEST(Profile, ARunCutShortCountsWhatItCompleted) {
  for (const Engine kind : {Engine::Interpreter, Engine::Native}) {
    SCOPED_TRACE(kind == Engine::Native ? "native" : "interpreter");
    // The first pass takes cell 1 from 247 to 252; the second fails at its fourth increment.
    const ProfiledRun run = RunProfiled("++[>+++++<-]>+++++", Settings(10, 1), kind,
                                        [](MachineState& m) { m.Tape[1] = 247; });
    ASSERT_FALSE(run.executing);
    const ExecutionCounts& counts = run.counts;
    EXPECT_EQ(counts.CountAt(4), 2);
    EXPECT_EQ(counts.CountAt(5), 2);
    EXPECT_EQ(counts.CountAt(7), 2);
    EXPECT_EQ(counts.CountAt(8), 1);
    EXPECT_EQ(counts.CountAt(9), 1);
    EXPECT_EQ(counts.CountAt(12), 1);
    EXPECT_EQ(counts.CountAt(14), 0);
    EXPECT_EQ(counts.Total(), run.moves);
  }
}

TEST(Profile, LoopsGetTheirOwnMovesPassesAndShareSortedByMoves) {
  // ++ then, on the second line, an outer loop of two passes around an inner one that clears
  // three each time.
  const std::string text = "++\n[>+++[-]<-]";
  for (const Engine kind : {Engine::Interpreter, Engine::Native}) {
    SCOPED_TRACE(kind == Engine::Native ? "native" : "interpreter");
    const ProfiledRun run = RunProfiled(text, MachineSettings{}, kind);
    ASSERT_EQ(run.moves, 31);
    const RunProfile profile = MakeProfile(run.counts, text, DefaultInstructions, run.moves);
    ASSERT_EQ(profile.loops.size(), 2u);
    const LoopProfile& outer = profile.loops[0];
    const LoopProfile& inner = profile.loops[1];
    EXPECT_EQ(LoopLine(outer), "loop 2:1 passes 2 moves 15 share 48.39%");
    EXPECT_EQ(LoopLine(inner), "loop 2:6 passes 6 moves 14 share 45.16%");
    EXPECT_EQ(outer.pos, 4);
    EXPECT_EQ(inner.pos, 9);
    EXPECT_EQ(profile.counts.CountAt(10), 6);
    EXPECT_EQ(profile.counts.CountAt(3), 0);
  }
}

}  // namespace
}  // namespace tw
