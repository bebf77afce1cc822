#pragma once

#include "dialogs/DialogService.h"
#include "machine/Alphabet.h"

class QPlainTextEdit;

namespace tw {

// "Code with my instructions" on the source editor: shows a refusal, or rewrites the editor's
// whole text into the user's characters. An unchanged text leaves the editor alone, so the
// document does not become modified.
void CodeWithMyInstructionsInEditor(QWidget* window, DialogService& dialogs, QPlainTextEdit& editor,
                                    bool executing, bool customSetInUse,
                                    const InstructionSet& instructions);

}  // namespace tw
