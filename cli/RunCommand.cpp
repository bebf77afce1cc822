#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "machine/BatchRun.h"

namespace tw::cli {

namespace {

class StdIO final : public BatchIO {
 public:
  void Write(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  void Flush() override { std::fflush(stdout); }
  // A line at a time, so that an interactive program answers each line as it is typed.
  std::optional<std::string> ReadMore() override {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
      line += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (line.empty()) return std::nullopt;
    return line;
  }
};

int Usage(const std::string& message) {
  return UsageError("run", message);
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  const OptionReader options(
      args, {"--memsize", "--instructions", "--eof"},
      {"--fatal-value-high", "--fatal-value-low", "--fatal-ptr-high", "--fatal-ptr-low"});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() != 1) return Usage("expected exactly one program file");

  MachineSettings settings;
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

  const std::string& path = options.Positional().front();
  std::string reason;
  const auto program = ReadFileBytes(path, reason);
  if (!program) {
    std::fprintf(stderr, "tw run: cannot read %s: %s\n", path.c_str(), reason.c_str());
    return 2;
  }

  StdIO io;
  const BatchResult result = RunBatch(*program, settings, io, eof);
  if (result.end == BatchResult::End::Refused) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 2;
  }
  std::fprintf(stderr, "%lld moves\n", static_cast<long long>(result.moves));
  if (result.end == BatchResult::End::Fatal) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tw::cli
