/*
 * Translates one program file into C, Perl, Pascal or Delphi source and writes the text to
 * standard output. The options are checked before the file is opened, then its bytes pass through
 * TranslateProgram and, on request, a line-break conversion. Standard output gets the text only
 * once translation has succeeded; read, translation and write failures are reported on stderr.
 */
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "convert/Translators.h"
#include "machine/ProgramIO.h"

namespace tw::cli {

namespace {

int Usage(const std::string& message) {
  return UsageError("convert", message);
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args) {
  const OptionReader options(args, {"--to", "--memsize", "--instructions"}, {"--crlf"});
  if (!options.Error().empty()) return Usage(options.Error());
  if (options.Positional().size() != 1) return Usage("expected exactly one program file");

  const auto to = options.Value("--to");
  if (!to) return Usage("--to is required: c, perl, pascal or delphi");
  // Has no value yet: each branch below sets it or returns. The match is exact, so "C" is refused.
  TranslationTarget target;
  if (*to == "c")
    target = TranslationTarget::C;
  else if (*to == "perl")
    target = TranslationTarget::Perl;
  else if (*to == "pascal")
    target = TranslationTarget::Pascal;
  else if (*to == "delphi")
    target = TranslationTarget::Delphi;
  else
    return Usage("--to takes c, perl, pascal or delphi");

  MachineSettings settings;
  if (auto error = ReadMemSize(options, settings.MemSize); !error.empty()) return Usage(error);
  if (auto error = ReadInstructions(options, settings.Instructions); !error.empty())
    return Usage(error);

  const std::string& path = options.Positional().front();
  std::string reason;
  const auto program = ReadFileBytes(path, reason);
  if (!program) {
    std::fprintf(stderr, "tw convert: cannot read %s: %s\n", path.c_str(), reason.c_str());
    return 2;
  }

  auto translation = TranslateProgram(*program, target, settings);
  // A string in the variant is a refusal; returning here keeps the std::get below from throwing.
  if (const auto* refusal = std::get_if<std::string>(&translation)) {
    std::fprintf(stderr, "tw convert: %s\n", refusal->c_str());
    return 2;
  }
  std::string text = std::move(std::get<Translation>(translation).text);
  // The converted-code window saves its text with CR LF line breaks.
  if (options.Has("--crlf")) text = NormalizeLineBreaks(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Buffered text may fail only when flushed, while ferror catches an earlier fwrite failure,
  // whose result is not checked.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tw convert: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace tw::cli
