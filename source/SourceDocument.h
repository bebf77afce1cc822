#pragma once

#include <QString>
#include <memory>

#include "dialogs/DialogService.h"
#include "source/DocumentView.h"
#include "source/RecoveryCopy.h"

namespace tw {

// The source document: the editor's text with the file it belongs to. Holds the File menu's
// commands and the main window's close query; the window's handlers are one-line calls.
class SourceDocument {
 public:
  SourceDocument(DocumentView& view, DialogService& dialogs) : view_(view), dialogs_(dialogs) {}

  // The file the text was last opened from or saved to; empty for a document never saved.
  QString FileName;
  // The text may differ from the file. The editor's change handler sets it; only New, Open and
  // a successful save clear it.
  bool Modified = false;

  void New1Click();
  void Open1Click();
  // Opens `path` with the checks and errors of Open, the dialog left out: a file named on the
  // command line. A relative path is taken from the current folder.
  void OpenFile(const QString& path);
  void Save1Click();
  void Saveas1Click();
  // Whether the main window may close.
  bool FormCloseQuery();

  // Asks "File modified, save ?" and saves on Yes. Returns IDYES when saved, IDNO, or IDCANCEL
  // when the user cancelled the question or the save dialog, or the save failed (the error box
  // has been shown): on IDCANCEL the caller abandons its command.
  int AskSaveModified();
  // Writes the text to FileName, asking for a name first when there is none. Returns IDYES when
  // written, IDCANCEL when the dialog was cancelled or the write failed (error box shown).
  int SaveSource();

  // From now on an unsaved text is copied into `folder` a little after each change, and the
  // copy removed when the text is saved or given up (New, Open, a close without saving).
  void KeepRecoveryCopies(const QString& folder, int delayMs = RecoveryCopy::kDelayMs);
  // The editor's change handler calls this after setting Modified.
  void TextChanged();
  // Offers the newest copy that a program which no longer runs left in the folder; on Yes it
  // becomes the document, still modified and with its file name.
  void OfferRecoveredText();

  // The open and save dialogs, starting in the current directory.
  static FileDialogSpec dlgOpen();
  static FileDialogSpec dlgSave();

 private:
  // The executing guard: shows `message` and returns true while a program runs.
  bool RefusedWhileExecuting(const QString& message);
  // Open's checks before a file is chosen; false when the command stops there.
  bool ReadyToOpen();
  void Load(const QString& path);

  void DiscardRecoveryCopy();

  DocumentView& view_;
  DialogService& dialogs_;
  std::unique_ptr<RecoveryCopy> recovery_;
};

}  // namespace tw
