#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/Alphabet.h"

namespace tw {

// The standard program in a text written in the user's characters: every character adds the
// standard character of each position that holds it (two positions with the same character,
// from a hand-edited settings file, add both), everything else is dropped.
std::string ToDefaultInstructions(std::string_view text, const InstructionSet& instructions);

// The text with each standard instruction character replaced by the user's character of the
// same position. Characters are looked up in the input, so a swap never chains; the result has
// the length of the input.
std::string ToCustomInstructions(std::string_view text, const InstructionSet& instructions);

inline constexpr std::string_view kExecutingRefusal = "Cannot do it while BF is executing.";
inline constexpr std::string_view kStandardSetRefusal =
    "You doesn't changed default Brainfuck instructions. You can change it using Preferences "
    "window!";

// What "Code with my instructions" asks of the window: at most one of the two is set. With
// neither, the editor stays exactly as it is (nothing was replaced).
struct EditorRewrite {
  std::optional<std::string> refusal;  // show it in a plain message box
  std::optional<std::string> newText;  // the editor's new whole text (CR LF line breaks)
};

// `customSetInUse` is the custom-set marker, the warning panel's visibility.
EditorRewrite CodeWithMyInstructions(std::string_view editorText, bool executing,
                                     bool customSetInUse, const InstructionSet& instructions);

}  // namespace tw
