#pragma once

#include <cstdint>
#include <string>

#include "settings/Settings.h"

class QFont;
class QWidget;

namespace tw {

class DialogService;

// The face and point size of a control, as the settings keep them (the face as 8-bit text).
FontSetting CurrentFontSetting(const QWidget* control);

// The fonts the three controls have now: the defaults of the font keys when the settings load.
ControlFonts CurrentFonts(const QWidget* source, const QWidget* output, const QWidget* memory);

// Sets a control's face and point size from a setting and leaves its style and colour alone.
// An empty face leaves the face as it was; a size that is no point size (0 or less) the size.
void ApplyFontSetting(QWidget* control, const std::string& name, std::int32_t size);

// The fonts of a loaded settings file, applied to the source editor, the output pane and the
// memory list.
void ApplyFonts(const Settings& settings, QWidget* source, QWidget* output, QWidget* memory);

// The control's whole font with the face the font system really shows for it.
QFont ShownFont(const QWidget* control);

// Options > Fonts > Source, Output and Memory: offers the control's whole font, with the face
// really shown, in the font dialog; on OK stores the chosen face and point size in the two settings
// and applies only those to the control. Returns false when nothing changed (cancelled, or refused
// because the face's name has characters that the 8-bit settings file cannot hold).
bool ChooseControlFont(DialogService& dialogs, QWidget* control, std::string& name,
                       std::int32_t& size);

}  // namespace tw
