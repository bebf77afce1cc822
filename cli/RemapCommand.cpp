/*
 * Rewrites a program between the standard instruction characters and a given set, in the direction
 * one of two switches names. The file is read and converted whole before anything is written, so a
 * bad option or an unreadable file leaves standard output empty.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "convert/InstructionRemap.h"

namespace tw::cli {

namespace {

int Usage(const std::string& message) {
  return UsageError("remap", message);
}

}  // namespace

int RemapCommand(const std::vector<std::string>& args) {
  const OptionReader options(args, {"--instructions"}, {"--to-custom", "--to-default"});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() != 1) return Usage("expected exactly one program file");
  const bool toCustom = options.Has("--to-custom");
  // Equal means both switches or neither.
  if (toCustom == options.Has("--to-default"))
    return Usage("give exactly one of --to-custom and --to-default");
  const auto chars = options.Value("--instructions");
  InstructionSet set{};
  // Parsed here because the option is required, while ReadInstructions accepts its absence.
  if (!chars || !ParseInstructionSet(*chars, set))
    return Usage("--instructions takes exactly eight characters, in the order + - > < . , [ ]");

  const std::string& path = options.Positional().front();
  std::string reason;
  const auto text = ReadFileBytes(path, reason);
  if (!text) {
    std::fprintf(stderr, "tw remap: cannot read %s: %s\n", path.c_str(), reason.c_str());
    return 2;
  }

  const std::string out =
      toCustom ? ToCustomInstructions(*text, set) : ToDefaultInstructions(*text, set);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The flush reports the last buffered bytes, ferror a failure that an earlier write left on the
  // stream.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tw remap: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace tw::cli
