#include "source/SourceToolCommands.h"

#include "source/SourceTools.h"

namespace tw {

namespace {

bool RefusedWhileExecuting(DocumentView& view, DialogService& dialogs) {
  if (!view.IsExecuting()) return false;
  dialogs.ShowMessage(view.DialogParent(), QStringLiteral("Cannot do it while BF is executing."));
  return true;
}

std::optional<std::string> ReplaceIfChanged(DocumentView& view, const std::string& before,
                                            std::string after) {
  if (after == before) return std::nullopt;
  view.SetEditorText(after);
  return after;
}

}  // namespace

std::optional<std::string> DeleteNonBfCharsCommand(DocumentView& view, DialogService& dialogs,
                                                   const InstructionSet& set) {
  if (RefusedWhileExecuting(view, dialogs)) return std::nullopt;
  const std::string text = view.EditorText();
  return ReplaceIfChanged(view, text, DeleteNonBfChars(text, set));
}

std::optional<std::string> GenerateRandomBfCodeCommand(DocumentView& view, DialogService& dialogs,
                                                       const InstructionSet& set,
                                                       RandomSource& random) {
  // A refused command draws nothing, so the sequence of programs stays as it was.
  if (RefusedWhileExecuting(view, dialogs)) return std::nullopt;
  return ReplaceIfChanged(view, view.EditorText(), GenerateRandomBfCode(random, set));
}

}  // namespace tw
