#include "source/SourceDocument.h"

#include <QDir>
#include <QFileInfo>
#include <variant>

#include "source/SourceFile.h"

namespace tw {

bool SourceDocument::RefusedWhileExecuting(const QString& message) {
  if (!view_.IsExecuting()) return false;
  dialogs_.ShowMessage(view_.DialogParent(), message);
  return true;
}

FileDialogSpec SourceDocument::dlgOpen() {
  return {QStringLiteral("BF files (*.b)|*.b|All files (*.*)|*.*"), QString(), QDir::currentPath()};
}

FileDialogSpec SourceDocument::dlgSave() {
  // Any name is taken, an existing file or a new one; the folder must exist.
  return {QStringLiteral("BF files (*.b)|*.b"), QStringLiteral("b"), QDir::currentPath()};
}

int SourceDocument::AskSaveModified() {
  const int answer = dialogs_.AskYesNoCancel(
      view_.DialogParent(), QStringLiteral("File modified, save ?"), QStringLiteral("Save it?"));
  if (answer == IDYES) return SaveSource();
  return answer == IDNO ? IDNO : IDCANCEL;
}

int SourceDocument::SaveSource() {
  if (FileName.isEmpty()) {
    const auto chosen = GetSaveFileNameInExistingFolder(dialogs_, view_.DialogParent(), dlgSave());
    if (!chosen) return IDCANCEL;
    FileName = *chosen;
  }
  // The name stays even when the write fails: the document now belongs to that file.
  if (const auto error = SaveSourceFile(FileName, view_.EditorText())) {
    dialogs_.ShowError(view_.DialogParent(), error->message);
    return IDCANCEL;
  }
  Modified = false;
  DiscardRecoveryCopy();
  return IDYES;
}

void SourceDocument::Save1Click() {
  SaveSource();
}

void SourceDocument::Saveas1Click() {
  FileName.clear();
  SaveSource();
}

void SourceDocument::New1Click() {
  if (RefusedWhileExecuting(QStringLiteral("Cannot create new file while BF is executing.")))
    return;
  if (Modified && AskSaveModified() == IDCANCEL) return;
  FileName.clear();
  view_.SetEditorText(std::string());
  view_.ClearOutputPane();
  // Last, because setting the text ran the change handling.
  Modified = false;
  DiscardRecoveryCopy();
}

bool SourceDocument::ReadyToOpen() {
  if (RefusedWhileExecuting(QStringLiteral("Cannot open file while BF is executing.")))
    return false;
  return !(Modified && AskSaveModified() == IDCANCEL);
}

void SourceDocument::Load(const QString& path) {
  auto loaded = LoadSourceFile(path);
  if (const auto* error = std::get_if<FileError>(&loaded)) {
    dialogs_.ShowError(view_.DialogParent(), error->message);
    return;
  }
  view_.SetEditorText(std::get<std::string>(loaded));
  FileName = path;
  view_.ClearOutputPane();
  Modified = false;
  DiscardRecoveryCopy();
}

void SourceDocument::Open1Click() {
  if (!ReadyToOpen()) return;
  if (const auto chosen = dialogs_.GetOpenFileName(view_.DialogParent(), dlgOpen())) Load(*chosen);
}

void SourceDocument::OpenFile(const QString& path) {
  // Save and Compile work with the folder of FileName, which the open dialog always gives whole.
  if (ReadyToOpen()) Load(QFileInfo(path).absoluteFilePath());
}

bool SourceDocument::FormCloseQuery() {
  if (RefusedWhileExecuting(QStringLiteral("Cannot exit while BF is executing."))) return false;
  // Settings are written on every close attempt, also one the user then cancels. A failed
  // write is reported but does not hold the window open: the user could never leave otherwise.
  if (const auto error = view_.SaveSettings()) dialogs_.ShowError(view_.DialogParent(), *error);
  if (Modified && AskSaveModified() == IDCANCEL) return false;
  DiscardRecoveryCopy();
  return true;
}

void SourceDocument::KeepRecoveryCopies(const QString& folder, int delayMs) {
  recovery_ = std::make_unique<RecoveryCopy>(
      folder,
      [this]() -> std::optional<RecoveryCopy::Copy> {
        if (!Modified) return std::nullopt;
        return RecoveryCopy::Copy{view_.EditorText(), FileName};
      },
      delayMs);
}

void SourceDocument::TextChanged() {
  if (recovery_) recovery_->Changed();
}

void SourceDocument::DiscardRecoveryCopy() {
  if (recovery_) recovery_->Discard();
}

void SourceDocument::OfferRecoveredText() {
  if (!recovery_) return;
  const auto left = recovery_->FindLeftOver();
  if (!left) return;
  const QString from = left->copy.fileName.isEmpty() ? QStringLiteral("a program never saved")
                                                     : QFileInfo(left->copy.fileName).fileName();
  const int answer = dialogs_.AskYesNoCancel(
      view_.DialogParent(),
      QStringLiteral("Unsaved text of %1 (%2 bytes) was kept when the program last ended "
                     "without closing. Restore it?")
          .arg(from)
          .arg(left->copy.text.size()),
      QStringLiteral("Restore unsaved text"));
  // Cancel leaves the copy for the next start.
  if (answer == IDCANCEL) return;
  if (answer == IDYES && Modified && AskSaveModified() == IDCANCEL) return;
  RecoveryCopy::Forget(*left);
  if (answer != IDYES) return;
  view_.SetEditorText(left->copy.text);
  FileName = left->copy.fileName;
  Modified = true;
  // Kept again at once under this program's name, so a second crash loses nothing.
  recovery_->Update();
}

}  // namespace tw
