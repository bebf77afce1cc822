#include "convert/EditorRemap.h"

#include <QPlainTextEdit>

#include "convert/InstructionRemap.h"
#include "source/AnsiCodec.h"

namespace tw {

void CodeWithMyInstructionsInEditor(QWidget* window, DialogService& dialogs, QPlainTextEdit& editor,
                                    bool executing, bool customSetInUse,
                                    const InstructionSet& instructions) {
  // The raw text keeps no-break spaces, which toPlainText() would turn into blanks.
  const EditorRewrite r = CodeWithMyInstructions(EditorToBytes(editor.document()->toRawText()),
                                                 executing, customSetInUse, instructions);
  if (r.refusal) {
    dialogs.ShowMessage(window, DecodeAnsi(*r.refusal));
  } else if (r.newText) {
    // Set as a whole, like any text put into the editor: the change handler runs once.
    editor.setPlainText(BytesToEditor(*r.newText));
  }
}

}  // namespace tw
