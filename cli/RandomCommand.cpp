/*
 * Prints a requested number of generated programs, one a line, in the chosen instruction
 * characters. Options and count are checked before the first line is written, and one random
 * source serves the whole run, so each program continues the sequence where the last one ended.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "machine/RandomSource.h"
#include "source/SourceTools.h"

namespace tw::cli {

namespace {

int Usage(const std::string& message) {
  return UsageError("random", message);
}

}  // namespace

int RandomCommand(const std::vector<std::string>& args) {
  const OptionReader options(args, {"--instructions"}, {});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() > 1) return Usage("expected at most one count");

  InstructionSet set = DefaultInstructions;
  if (auto error = ReadInstructions(options, set); !error.empty()) return Usage(error);

  constexpr long long kMaxCount = 1000000000;
  long long count = 1;
  if (!options.Positional().empty()) {
    const std::string& text = options.Positional().front();
    std::size_t used = 0;
    try {
      // A negative count such as -3 has one dash, so it arrives here as a positional and is
      // refused by the range check.
      count = std::stoll(text, &used);
    } catch (...) {
      used = 0;
    }
    // An empty text leaves used equal to its size, hence the separate test for 0.
    if (used == 0 || used != text.size() || count < 0 || count > kMaxCount)
      return Usage("the count is a whole number from 0 to 1000000000");
  }

  // A fresh source is the window's state directly after start-up.
  RandomSource random;
  for (long long i = 0; i < count; ++i) {
    const std::string code = GenerateRandomBfCode(random, set);
    std::fwrite(code.data(), 1, code.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw::cli
