#include "settings/FontCommands.h"

#include <QFontInfo>
#include <QWidget>

#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"

namespace tw {

namespace {

// A font given in pixels has no point size of its own; the one it is shown at stands in.
std::int32_t PointSizeOf(const QFont& font) {
  return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

}  // namespace

FontSetting CurrentFontSetting(const QWidget* control) {
  const QFont font = control->font();
  // The controls' faces come from the settings or the design, so they always have bytes; a
  // face that has none is kept as no face, which leaves the control's face alone next time.
  return FontSetting{EncodeAnsi(font.family()).value_or(std::string()), PointSizeOf(font)};
}

ControlFonts CurrentFonts(const QWidget* source, const QWidget* output, const QWidget* memory) {
  return ControlFonts{CurrentFontSetting(source), CurrentFontSetting(output),
                      CurrentFontSetting(memory)};
}

void ApplyFontSetting(QWidget* control, const std::string& name, std::int32_t size) {
  QFont font = control->font();
  if (!name.empty()) font.setFamily(DecodeAnsi(name));
  if (size > 0) font.setPointSize(size);
  control->setFont(font);
}

void ApplyFonts(const Settings& settings, QWidget* source, QWidget* output, QWidget* memory) {
  ApplyFontSetting(source, settings.SourceName, settings.SourceSize);
  ApplyFontSetting(output, settings.OutputName, settings.OutputSize);
  ApplyFontSetting(memory, settings.MemoryName, settings.MemorySize);
}

QFont ShownFont(const QWidget* control) {
  QFont font = control->font();
  font.setFamily(QFontInfo(font).family());
  return font;
}

bool ChooseControlFont(DialogService& dialogs, QWidget* control, std::string& name,
                       std::int32_t& size) {
  QWidget* window = control->window();
  // The designed face is a name that the font system substitutes; the dialog would not find it
  // and fall back to some proportional face, so it gets the face that is really shown.
  const QFont offered = ShownFont(control);
  const std::optional<QFont> chosen = dialogs.GetFont(window, offered);
  if (!chosen) return false;
  const std::int32_t chosenSize = PointSizeOf(*chosen);
  if (chosen->family() == offered.family()) {
    // The face shown already: the setting keeps the name it has, so OK without a change
    // changes nothing and writes the same name.
    size = chosenSize;
    ApplyFontSetting(control, name, size);
    return true;
  }
  const std::optional<std::string> face = EncodeAnsi(chosen->family());
  if (!face) {
    dialogs.ShowMessage(window, QStringLiteral("Cannot use the font \"%1\": the settings file "
                                               "cannot hold its name.")
                                    .arg(chosen->family()));
    return false;
  }
  name = *face;
  size = chosenSize;
  ApplyFontSetting(control, name, size);
  return true;
}

}  // namespace tw
