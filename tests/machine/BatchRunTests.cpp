// The headless runner behind `tw run` against the public corpus and its edge cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "machine/BatchRun.h"
#include "tests/machine/Corpus.h"

namespace tw {
namespace {

class StringIO final : public BatchIO {
 public:
  explicit StringIO(std::string input, std::size_t piece = 7)
      : input_(std::move(input)), piece_(piece) {}
  // Bytes are kept even once the output counts as failed, so a test can see exactly how much the
  // runner tried to write.
  void Write(std::string_view bytes) override { output.append(bytes); }
  void Flush() override { ++flushes; }
  // Input that has run out is reported as nullopt, not as an empty string, and stays that way on
  // later calls.
  std::optional<std::string> ReadMore() override {
    if (input_.empty()) return std::nullopt;
    std::string part = input_.substr(0, piece_);
    input_.erase(0, piece_);
    return part;
  }
  // A failAfter of 0 fails from the start, before a byte is written; the default npos is a length
  // the output cannot reach.
  bool WriteFailed() const override { return output.size() >= failAfter; }
  std::string output;
  int flushes = 0;
  std::size_t failAfter = std::string::npos;  // bytes written before the output fails

 private:
  std::string input_;
  std::size_t piece_;
};

TEST(BatchRun, CorpusProgramsGiveTheirOutputAndCommandCounts) {
  struct Case {
    std::string name;
    bool hasInput;
    std::int64_t moves;
  };
  const std::vector<Case> cases = {
      {"cristofd-misctest", false, 1306},
      {"cristofd-endtest", true, 273},
      {"rot13", true, 7659},
      {"numwarp", true, 188331},
      {"cristofd-30000", false, 18213315},
      {"bench2", false, 268436272},
  };
  TW_SKIP_WITHOUT_CORPUS();
  for (const auto& c : cases) {
    const std::string program = Corpus(c.name + ".b");
    // Corpus returns an empty string for a missing file, which would otherwise show up as a
    // refused empty script.
    ASSERT_FALSE(program.empty()) << c.name;
    StringIO io(c.hasInput ? Corpus(c.name + ".in") : "");
    const BatchResult r = RunBatch(program, MachineSettings{}, io);
    EXPECT_EQ(r.end, BatchResult::End::Finished) << c.name;
    EXPECT_EQ(io.output, Corpus(c.name + ".out")) << c.name;
    EXPECT_EQ(r.moves, c.moves) << c.name;
  }
}

TEST(BatchRun, RefusesAndFailsWithTheWindowsTexts) {
  StringIO io("");
  EXPECT_EQ(RunBatch("", MachineSettings{}, io).message, "Can't run empty script");
  EXPECT_EQ(RunBatch("+[>[-]<", MachineSettings{}, io).message, "ERROR: Unmatched [");
  EXPECT_EQ(RunBatch("+]>[-]<", MachineSettings{}, io).message, "ERROR: Unmatched ]");
  if (HaveCorpus()) {
    EXPECT_EQ(RunBatch(Corpus("cristofd-open.b"), MachineSettings{}, io).message,
              "ERROR: Unmatched [");
    EXPECT_EQ(RunBatch(Corpus("cristofd-close.b"), MachineSettings{}, io).message,
              "ERROR: Unmatched ]");
  }
  MachineSettings fatal;
  fatal.FatalPtrLow = 1;
  const BatchResult r = RunBatch("+.<", fatal, io);
  EXPECT_EQ(r.end, BatchResult::End::Fatal);
  EXPECT_EQ(r.message, "Fatal error: Pointer can't be less than zero! Program stopped.");
  // The increment and the output are counted; the move left from cell 0 fails and is not.
  EXPECT_EQ(r.moves, 2);
  // The same io served the refused programs above, so a single byte here also shows that they
  // wrote nothing.
  EXPECT_EQ(io.output, "\x01");
}

TEST(BatchRun, EndOfInputFollowsTheChosenMode) {
  struct Case {
    EofMode mode;
    char cell;
  };
  for (const Case& c :
       {Case{EofMode::Keep, 7}, Case{EofMode::Zero, 0}, Case{EofMode::Max, '\xff'}}) {
    StringIO io("");
    const BatchResult r = RunBatch("+++++++,.", MachineSettings{}, io, c.mode);
    // Built from a count and a character because the Zero case expects a 0 byte, which would end a
    // string literal.
    EXPECT_EQ(io.output, std::string(1, c.cell));
    EXPECT_EQ(r.moves, 9);  // seven increments, the input at the end of input, the output
  }
}

TEST(BatchRun, OutputIsFlushedBeforeEveryInputWait) {
  // Pieces of one character make all three inputs ask for more. The third finds the end, and the
  // cell keeps its y, hence the second y in the output.
  StringIO io("xy", 1);
  RunBatch("+.,.,.,.", MachineSettings{}, io);
  EXPECT_EQ(io.output, "\x01xyy");
  EXPECT_GE(io.flushes, 3);
}

// Output that nobody can read ends the run, also an endless one, and says why; what was
// written before stays written.
TEST(BatchRun, AFailedWriteEndsTheRun) {
  const struct {
    const char* program;
    std::size_t failAfter;
    std::size_t written;
  } cases[] = {
      {"+[.]", 1, 1 << 16},  // found when the first full chunk is written
      {"+.,.", 0, 1},        // found at the flush before the input
      {"+.", 0, 1},          // found at the last flush
  };
  for (const auto& c : cases) {
    StringIO io("x");
    io.failAfter = c.failAfter;
    const BatchResult r = RunBatch(c.program, MachineSettings{}, io);
    EXPECT_EQ(r.end, BatchResult::End::OutputFailed) << c.program;
    EXPECT_EQ(r.message, "Cannot write the output") << c.program;
    EXPECT_EQ(io.output.size(), c.written) << c.program;
  }
}

}  // namespace
}  // namespace tw
