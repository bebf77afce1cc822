#pragma once

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace tw {

// Message-box result codes, as the document and compile commands pass them around.
enum AnswerCode : int { IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// A file dialog as the commands describe it. The filter is written "Name|pattern|Name|pattern".
struct FileDialogSpec {
  QString filter;
  QString defaultExtension;  // without the dot; empty for none
  QString startFolder;
  // The name the dialog offers at first; empty for none.
  QString initialName = {};
};

// Every modal dialog and every hand-off to the desktop goes through here, so that widget tests
// can script the answers and no test ever blocks on a dialog.
class DialogService {
 public:
  virtual ~DialogService() = default;

  // A plain message box captioned "Tapewright" with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // The application's error box: caption "Tapewright", the error icon, OK.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // Yes, No and Cancel with the question icon; returns IDYES, IDNO or IDCANCEL.
  virtual int AskYesNoCancel(QWidget* parent, const QString& text, const QString& caption) = 0;
  virtual std::optional<QString> GetOpenFileName(QWidget* parent, const FileDialogSpec& spec) = 0;
  virtual std::optional<QString> GetSaveFileName(QWidget* parent, const FileDialogSpec& spec) = 0;
  virtual std::optional<QFont> GetFont(QWidget* parent, const QFont& initial) = 0;
  // False when the desktop could not open the address (no program for it).
  virtual bool OpenUrl(const QUrl& url) = 0;
  // A one-line text prompt with OK and Cancel; nothing when cancelled.
  virtual std::optional<QString> GetText(QWidget* parent, const QString& prompt) = 0;
};

// The save dialog with the rule that the chosen file's folder must exist: a name in a missing
// folder is answered with a message and the dialog is shown again, as the desktop's own save
// dialogs do, offering the refused name again for mending. Returns the chosen path, or nothing
// when the user cancels.
inline std::optional<QString> GetSaveFileNameInExistingFolder(DialogService& dialogs,
                                                              QWidget* parent,
                                                              FileDialogSpec spec) {
  for (;;) {
    std::optional<QString> chosen = dialogs.GetSaveFileName(parent, spec);
    if (!chosen) return std::nullopt;
    const QFileInfo file(*chosen);
    if (file.absoluteDir().exists()) return chosen;
    dialogs.ShowMessage(parent, QStringLiteral("%1\nThe folder does not exist. Check the path "
                                               "and try again.")
                                    .arg(QDir::toNativeSeparators(file.absolutePath())));
    spec.initialName = *chosen;
  }
}

// Opens web pages or mail addresses on the desktop, each asked for also when one before failed;
// those that nothing could open are named in one box.
void OpenAddresses(DialogService& dialogs, QWidget* parent, const QList<QUrl>& urls);

// The error text as the error box shows it: a full stop is appended when the message's last
// character comes after the full stop in character-code order.
QString ErrorBoxText(const QString& message);

// "BF files (*.b)|*.b|All files (*.*)|*.*" in the form Qt's file dialogs take.
QString ToQtFilter(const QString& filter);

}  // namespace tw
