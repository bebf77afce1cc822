#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/Alphabet.h"
#include "machine/MachineState.h"

namespace tw {

enum class TranslationTarget { C, Perl, Pascal, Delphi };

// One snippet per instruction in alphabet order; each ends in a lone CR.
extern const std::array<std::string_view, kInstructionCount> CSnippets;
extern const std::array<std::string_view, kInstructionCount> PerlSnippets;
// Serves Pascal and Delphi alike.
extern const std::array<std::string_view, kInstructionCount> PascalSnippets;

// Pascal and Delphi share one menu handler; the "Delphi" item carries the tag 1.
TranslationTarget PascalTargetForTag(int tag);

// The save filter that the converted-code window gets for a target ("Name|pattern").
std::string_view SaveFilter(TranslationTarget target);

// Expands the target's template over every instruction character of `source`, read in the
// user's instruction characters. Lines end in a lone CR; nothing follows the footer. Brackets
// are not checked: an unbalanced program gives a text that its target will not compile.
std::string Translate(std::string_view source, TranslationTarget target,
                      const InstructionSet& instructions, std::int64_t memSize);

// What a translation command hands to the converted-code window.
struct Translation {
  std::string text;
  std::string filter;
};

Translation TranslateProgram(std::string_view source, TranslationTarget target,
                             const MachineSettings& settings);

}  // namespace tw
