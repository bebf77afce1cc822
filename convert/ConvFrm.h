#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

#include "convert/Translators.h"
#include "dialogs/DialogService.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tw {

class ByteTextView;

// The converted-code window: shows a finished translation, counts its bytes and lines, copies
// and saves it. It knows nothing about translation; the caller hands it a text and a filter.
// A text up to kEditableBytes is edited in an ordinary text area; a larger one (a translation of
// a big program runs to a hundred megabytes) is shown read-only by a view that keeps its bytes
// once and lays out only the lines on screen, so it opens in moments and its memory goes with
// the window.
class TfrmConv : public QDialog {
 public:
  static constexpr std::size_t kEditableBytes = 4u << 20;

  explicit TfrmConv(DialogService& dialogs, QWidget* parent = nullptr);

  // Puts a whole text into the text area; every line break becomes CR LF.
  void SetCode(std::string_view text);
  // The save dialog's filter, "Name|pattern|...". A file name typed without an extension gets
  // the extension of the filter's first pattern (".c", ".pl", ".pas").
  void SetSaveFilter(const QString& filter);

  // The text area's text as 8-bit bytes with CR LF line breaks, or nothing when it holds a
  // character that code page 1252 lacks.
  std::optional<std::string> CodeBytes() const;
  QString StatusPanelText(int panel) const;

  void btnCopyAllClick();
  void btnSaveToFileClick();
  void btnCloseClick();
  void mmCodeChange();

  QPlainTextEdit* mmCode;
  // Shows a text too large for mmCode; hidden otherwise.
  ByteTextView* vwCode;
  QLabel* lblReadOnly;
  QWidget* Panel1;
  QPushButton* btnCopyAll;
  QPushButton* btnSaveToFile;
  QPushButton* btnClose;
  QStatusBar* StatusBar;

 private:
  DialogService& dialogs_;
  QLabel* statusPanels_[2];
  bool viewOnly_ = false;
  FileDialogSpec dlgSave;
};

// Opens a fresh converted-code window with a translation and returns once it is closed; the
// window is destroyed then. The translation is taken over, so that a big text is held once
// while the window is open. A refused translation shows its message in the error box instead.
void ShowConvertedCode(QWidget* parent, DialogService& dialogs,
                       std::variant<Translation, std::string> translation);

}  // namespace tw
