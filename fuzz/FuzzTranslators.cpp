// The translators and the instruction-set transforms on any program and any set: the size
// that refuses big translations is exact, lines end in CR only, and a rewrite into the user's
// characters reads back as the standard program.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "convert/InstructionRemap.h"
#include "convert/Translators.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw;
  FuzzedDataProvider in(data, size);
  MachineSettings settings;
  if (in.ConsumeBool())
    for (char& c : settings.Instructions) c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
  settings.MemSize = in.ConsumeIntegral<std::int32_t>();
  const auto target = in.PickValueInArray({TranslationTarget::C, TranslationTarget::Perl,
                                           TranslationTarget::Pascal, TranslationTarget::Delphi});
  const std::string source = in.ConsumeRemainingBytesAsString();

  const auto result = TranslateProgram(source, target, settings);
  const std::uint64_t expected =
      TranslatedSize(source, target, settings.Instructions, settings.MemSize);
  if (const auto* t = std::get_if<Translation>(&result)) {
    if (t->text.size() != expected || t->text.find('\n') != std::string::npos) std::abort();
  } else if (expected <= kMaxTranslationBytes) {
    std::abort();
  }

  const std::string custom = ToCustomInstructions(source, settings.Instructions);
  if (custom.size() != source.size()) std::abort();
  // With eight distinct characters a standard program reads back unchanged.
  std::string standard;
  for (char c : source)
    if (std::string_view("+-><.,[]").find(c) != std::string_view::npos) standard += c;
  const std::string set(settings.Instructions.begin(), settings.Instructions.end());
  bool distinct = true;
  for (std::size_t i = 0; i < set.size(); ++i)
    if (set.find(set[i], i + 1) != std::string::npos) distinct = false;
  if (distinct && ToDefaultInstructions(ToCustomInstructions(standard, settings.Instructions),
                                        settings.Instructions) != standard)
    std::abort();
  return 0;
}
