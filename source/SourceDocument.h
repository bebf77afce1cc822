#pragma once

#include <QString>

#include "dialogs/DialogService.h"
#include "source/DocumentView.h"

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

  // The open and save dialogs, starting in the current directory.
  static FileDialogSpec dlgOpen();
  static FileDialogSpec dlgSave();

 private:
  // The executing guard: shows `message` and returns true while a program runs.
  bool RefusedWhileExecuting(const QString& message);
  // Open's checks before a file is chosen; false when the command stops there.
  bool ReadyToOpen();
  void Load(const QString& path);

  DocumentView& view_;
  DialogService& dialogs_;
};

}  // namespace tw
