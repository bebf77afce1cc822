/*
 * Swaps program text between the user's instruction characters and the standard ones, position by
 * position. CodeWithMyInstructions checks for a refusal first, a running program before an
 * unchanged set, then rewrites a copy and returns it only if a character differs.
 */
#include "convert/InstructionRemap.h"

namespace tw {

std::string ToDefaultInstructions(std::string_view text, const InstructionSet& instructions) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // There is no break after a match, so the text can outgrow the reserve: a character held at
    // positions 0 and 2 adds two.
    for (std::size_t i = 0; i < instructions.size(); ++i)
      if (instructions[i] == c) out += DefaultInstructions[i];
  }
  return out;
}

std::string ToCustomInstructions(std::string_view text, const InstructionSet& instructions) {
  const OpTable standard(DefaultInstructions);
  std::string out(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Op op = standard(text[i]);
    if (op != Op::None) out[i] = InstructionChar(instructions, op);
  }
  return out;
}

EditorRewrite CodeWithMyInstructions(std::string_view editorText, bool executing,
                                     bool customSetInUse, const InstructionSet& instructions) {
  if (executing) return {std::string(kExecutingRefusal), std::nullopt};
  if (!customSetInUse) return {std::string(kStandardSetRefusal), std::nullopt};
  std::string rewritten = ToCustomInstructions(editorText, instructions);
  // An unchanged text must not reach the editor: setting it would mark the document modified.
  if (rewritten == editorText) return {};
  return {std::nullopt, std::move(rewritten)};
}

}  // namespace tw
