#pragma once

#include <functional>
#include <string>

#include "dialogs/DialogService.h"
#include "machine/Alphabet.h"

namespace tw {

// "Code with my instructions" on the source editor's bytes: shows a refusal, or hands the whole
// text rewritten into the user's characters to `replace`. An unchanged text is not handed on,
// so the document does not become modified.
void CodeWithMyInstructionsInEditor(QWidget* window, DialogService& dialogs,
                                    const std::string& text,
                                    const std::function<void(const std::string&)>& replace,
                                    bool executing, bool customSetInUse,
                                    const InstructionSet& instructions);

}  // namespace tw
