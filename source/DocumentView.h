#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace tw {

// What the document commands need of the main window. Texts are 8-bit with CR LF line breaks.
class DocumentView {
 public:
  virtual ~DocumentView() = default;

  virtual std::string EditorText() const = 0;
  // Replaces the editor's whole text. The editor's change handling runs as after any edit, so the
  // document becomes modified.
  virtual void SetEditorText(const std::string& text) = 0;
  virtual void ClearOutputPane() = 0;
  // True from the start of a run until it stops, also while paused or waiting for input.
  virtual bool IsExecuting() const = 0;
  // Writes the settings file; the error box's text when it could not be written.
  virtual std::optional<QString> SaveSettings() = 0;
  // The owner of the message boxes and file dialogs.
  virtual QWidget* DialogParent() = 0;
};

}  // namespace tw
