#include "convert/EditorRemap.h"

#include "convert/InstructionRemap.h"
#include "source/AnsiCodec.h"

namespace tw {

void CodeWithMyInstructionsInEditor(QWidget* window, DialogService& dialogs,
                                    const std::string& text,
                                    const std::function<void(const std::string&)>& replace,
                                    bool executing, bool customSetInUse,
                                    const InstructionSet& instructions) {
  const EditorRewrite r = CodeWithMyInstructions(text, executing, customSetInUse, instructions);
  if (r.refusal) {
    dialogs.ShowMessage(window, DecodeAnsi(*r.refusal));
  } else if (r.newText) {
    // Set as a whole, like any text put into the editor: the change handler runs once.
    replace(*r.newText);
  }
}

}  // namespace tw
