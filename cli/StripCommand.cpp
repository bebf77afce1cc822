/*
 * Prints a program reduced to its instruction characters on standard output, followed by a
 * newline. Bad usage or an unreadable file gives status 2, a failed final flush gives 1.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "machine/ProgramIO.h"
#include "source/SourceTools.h"

namespace tw::cli {

namespace {

int Usage(const std::string& message) {
  return UsageError("strip", message);
}

}  // namespace

int StripCommand(const std::vector<std::string>& args) {
  const OptionReader options(args, {"--instructions"}, {});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() != 1) return Usage("expected exactly one program file");

  // ReadInstructions leaves the set untouched when the option is absent, so the default must be in
  // place first.
  InstructionSet set = DefaultInstructions;
  if (auto error = ReadInstructions(options, set); !error.empty()) return Usage(error);

  // Line breaks made the editor's, as when the window opens the file.
  const std::string& path = options.Positional().front();
  std::string reason;
  const auto program = ReadFileBytes(path, reason);
  if (!program) {
    std::fprintf(stderr, "tw strip: cannot read %s: %s\n", path.c_str(), reason.c_str());
    return 2;
  }
  const std::string kept = DeleteNonBfChars(NormalizeLineBreaks(*program), set);
  std::fwrite(kept.data(), 1, kept.size(), stdout);
  std::fputc('\n', stdout);
  // Output is buffered, so a full disk may show only at this flush; its result therefore decides
  // the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw::cli
