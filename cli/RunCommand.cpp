#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "machine/BatchRun.h"
#include "machine/Debugging.h"
#include "machine/Profile.h"
#include "machine/ProgramIO.h"

namespace tw::cli {

namespace {

// The pause lines go to standard error in batches: a write per line cost a watched run about
// as much as the run itself. A batch is written at least every tenth of a second, before the
// program waits for input and before more output, so that a person watching sees them as the
// run goes, in order with the output.
class PauseLines {
 public:
  PauseLines() { pending_.reserve(kBatchBytes + 256); }
  void Add(const std::string& reason, const MachineState& m) {
    AppendPauseLine(pending_, reason, m);
    pending_ += '\n';
    if (pending_.size() >= kBatchBytes || Now() - written_ >= kIntervalMs) Write();
  }
  void Write() {
    written_ = Now();
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), stderr);
    std::fflush(stderr);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBatchBytes = 1 << 16;
  static constexpr std::int64_t kIntervalMs = 100;
  // In milliseconds. The coarse clock is read for every line: it is a read of memory, where
  // the precise one may cost a trip into the kernel on a virtual machine.
  static std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }
  std::string pending_;
  std::int64_t written_ = Now();
};

class StdIO final : public BatchIO {
 public:
  explicit StdIO(PauseLines& pauseLines) : pauseLines_(pauseLines) {}
  void Write(std::string_view bytes) override {
    // The pause lines waiting came before these bytes; every pause flushed the output before
    // it.
    pauseLines_.Write();
    // A short count is a failure too, since part of the bytes did not go out.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Fail();
  }
  void Flush() override {
    if (std::fflush(stdout) != 0) Fail();
  }
  // error_ doubles as the failure flag, so Fail() must never leave it at 0.
  bool WriteFailed() const override { return error_ != 0; }
  int Error() const { return error_; }
  // A line at a time, so that an interactive program answers each line as it is typed.
  std::optional<std::string> ReadMore() override {
    pauseLines_.Write();
    std::string line;
    // An int, because a char could not tell EOF from the byte 255.
    int c;
    while ((c = std::getchar()) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    // An empty input line still holds its '\n', so an empty string here means that the input
    // ended. A last line without a line break is returned first, and the next call reports the
    // end.
    if (line.empty()) return std::nullopt;
    return line;
  }

 private:
  void Fail() {
    // The first error is kept, as later ones may only follow from it. EIO stands in when errno
    // says nothing.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  PauseLines& pauseLines_;
  int error_ = 0;
};

int Usage(const std::string& message) {
  return UsageError("run", message);
}

// A whole decimal number from `min` to `max`.
std::optional<std::int64_t> ReadWhole(const std::string& text, std::int64_t min, std::int64_t max) {
  // Twelve digits at most reach 999999999999, so the 64-bit sum below cannot overflow. The limit
  // counts leading zeros as well.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

// --break-at POS, --watch CELL[=VALUE] and --watch-pointer CELL; the value is written as the
// input panel takes one.
std::string ReadPauses(const OptionReader& options, std::int32_t memSize, BatchPauses& pauses,
                       PauseLines& lines) {
  for (const std::string& text : options.Values("--break-at")) {
    const auto pos = ReadWhole(text, 1, INT32_MAX);
    if (!pos) return "--break-at takes a position from 1 on, not \"" + text + "\"";
    pauses.breakpoints.push_back(static_cast<std::int32_t>(*pos));
  }
  for (const std::string& text : options.Values("--watch")) {
    const auto eq = text.find('=');
    const auto cell = ReadWhole(text.substr(0, eq), 0, memSize);
    if (!cell)
      return "--watch takes a cell from 0 to " + std::to_string(memSize) + ", not \"" + text + "\"";
    Watch watch{static_cast<std::int32_t>(*cell), std::nullopt};
    if (eq != std::string::npos) {
      const auto value = ParseInputNumber(text.substr(eq + 1));
      if (!value) return "--watch CELL=VALUE takes a value such as 65, -1, $41 or x41";
      watch.value = static_cast<std::uint8_t>(*value & 0xFF);
    }
    pauses.watches.push_back(watch);
  }
  for (const std::string& text : options.Values("--watch-pointer")) {
    const auto cell = ReadWhole(text, 0, memSize);
    if (!cell)
      return "--watch-pointer takes a cell from 0 to " + std::to_string(memSize) + ", not \"" +
             text + "\"";
    pauses.watches.push_back(Watch{static_cast<std::int32_t>(*cell), std::nullopt, true});
  }
  pauses.onPause = [&lines](const std::string& reason, const MachineState& m) {
    lines.Add(reason, m);
  };
  return {};
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  const OptionReader options(
      args, {"--memsize", "--instructions", "--eof", "--break-at", "--watch", "--watch-pointer",
             "--engine"},
      {"--fatal-value-high", "--fatal-value-low", "--fatal-ptr-high", "--fatal-ptr-low",
       "--profile"});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() != 1) return Usage("expected exactly one program file");

  MachineSettings settings;
  // Read before the pauses, whose cell numbers are checked against MemSize.
  if (auto error = ReadMemSize(options, settings.MemSize); !error.empty()) return Usage(error);
  settings.FatalValueHigh = options.Has("--fatal-value-high") ? 1 : 0;
  settings.FatalValueLow = options.Has("--fatal-value-low") ? 1 : 0;
  settings.FatalPtrHigh = options.Has("--fatal-ptr-high") ? 1 : 0;
  settings.FatalPtrLow = options.Has("--fatal-ptr-low") ? 1 : 0;
  if (auto error = ReadInstructions(options, settings.Instructions); !error.empty())
    return Usage(error);
  EofMode eof = EofMode::Keep;
  if (auto mode = options.Value("--eof")) {
    if (*mode == "keep")
      eof = EofMode::Keep;
    else if (*mode == "0")
      eof = EofMode::Zero;
    else if (*mode == "255")
      eof = EofMode::Max;
    else
      return Usage("--eof takes keep, 0 or 255");
  }
  Engine engine = Engine::Native;
  if (auto name = options.Value("--engine")) {
    if (*name == "native")
      engine = Engine::Native;
    else if (*name == "interpreter")
      engine = Engine::Interpreter;
    else
      return Usage("--engine takes native or interpreter");
  }

  BatchPauses pauses;
  PauseLines pauseLines;
  if (auto error = ReadPauses(options, settings.MemSize, pauses, pauseLines); !error.empty())
    return Usage(error);

  const std::string& path = options.Positional().front();
  std::string reason;
  auto program = ReadFileBytes(path, reason);
  if (!program) {
    std::fprintf(stderr, "tw run: cannot read %s: %s\n", path.c_str(), reason.c_str());
    return 2;
  }

  StdIO io(pauseLines);
  // RunBatch takes the program by move, so the profile's copy must be made before the call.
  // Without --profile the text stays empty and a big source is not held twice.
  const bool profile = options.Has("--profile");
  // The loops are placed by line and column of the text as written.
  const std::string text = profile ? *program : std::string();
  ExecutionCounts counts;
  const BatchResult result = RunBatch(std::move(*program), settings, io, eof, pauses, engine,
                                      profile ? &counts : nullptr);
  // Pauses after the last output are still waiting here; written later, they would follow the
  // closing lines.
  pauseLines.Write();
  // A refused program gets no moves line.
  if (result.end == BatchResult::End::Refused) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 2;
  }
  if (profile)
    for (const LoopProfile& loop :
         MakeProfile(std::move(counts), text, settings.Instructions, result.moves).loops)
      std::fprintf(stderr, "%s\n", LoopLine(loop).c_str());
  // Printed for fatal errors and failed output as well, ahead of their messages.
  std::fprintf(stderr, "%lld moves\n", static_cast<long long>(result.moves));
  if (result.end == BatchResult::End::OutputFailed) {
    std::fprintf(stderr, "tw run: cannot write the output: %s\n", std::strerror(io.Error()));
    return 1;
  }
  if (result.end == BatchResult::End::Fatal) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tw::cli
