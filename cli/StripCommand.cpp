/*
 * Prints the instruction characters of a program file on one line and drops the rest. The file
 * goes through the loader that the window uses, which yields either the text or a FileError, and
 * the error case returns before the text is touched.
 */
#include <QFile>
#include <QString>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "source/SourceFile.h"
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

  InstructionSet set = DefaultInstructions;
  if (auto error = ReadInstructions(options, set); !error.empty()) return Usage(error);

  // Loaded as the window loads it, so that the line breaks are the editor's.
  const auto loaded = LoadSourceFile(QFile::decodeName(options.Positional().front().c_str()));
  // Null when the variant holds the text, so std::get below cannot throw.
  if (const auto* error = std::get_if<FileError>(&loaded)) {
    std::fprintf(stderr, "tw strip: %s\n", error->message.toLocal8Bit().constData());
    return 2;
  }
  const std::string kept = DeleteNonBfChars(std::get<std::string>(loaded), set);
  std::fwrite(kept.data(), 1, kept.size(), stdout);
  // Added even when nothing was kept, so the output is then one empty line.
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw::cli
