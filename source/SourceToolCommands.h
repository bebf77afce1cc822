#pragma once

#include <optional>
#include <string>

#include "dialogs/DialogService.h"
#include "machine/Alphabet.h"
#include "machine/RandomSource.h"
#include "source/DocumentView.h"

namespace tw {

// The Extras menu's two source tools as the window runs them. While a program executes they only
// show "Cannot do it while BF is executing.". Otherwise the editor's text is replaced only when
// the tool changed it, so an unchanged text leaves the document exactly as it was. Each returns
// the text it put into the editor, or nothing when the editor was left alone.
std::optional<std::string> DeleteNonBfCharsCommand(DocumentView& view, DialogService& dialogs,
                                                   const InstructionSet& set);
std::optional<std::string> GenerateRandomBfCodeCommand(DocumentView& view, DialogService& dialogs,
                                                       const InstructionSet& set,
                                                       RandomSource& random);

}  // namespace tw
