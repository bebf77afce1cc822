#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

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

// The length of Translate's text, counted without building it. Nested loops make it grow with
// the square of the depth, since every line is indented by its level.
std::uint64_t TranslatedSize(std::string_view source, TranslationTarget target,
                             const InstructionSet& instructions, std::int64_t memSize);

// The longest translation that is built. The converted-code window holds the text, a copy for
// the clipboard and one for saving with CR LF line breaks, so 256 MiB keeps a translation well
// within a gigabyte; and no compiler of the four languages would take a source of that size.
// Ordinary programs stay far below: a million instructions give at most about 70 MB.
inline constexpr std::uint64_t kMaxTranslationBytes = std::uint64_t{256} << 20;

// What a translation command hands to the converted-code window.
struct Translation {
  std::string text;
  std::string filter;
};

// A translation, or the message that refuses one larger than kMaxTranslationBytes.
std::variant<Translation, std::string> TranslateProgram(std::string_view source,
                                                        TranslationTarget target,
                                                        const MachineSettings& settings);

}  // namespace tw
