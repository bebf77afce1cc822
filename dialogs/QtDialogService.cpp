/*
 * Carries out the dialog requests with Qt widgets and turns their outcomes into the codes and
 * optionals that the commands expect, a dismissed dialog becoming IDCANCEL or nothing. File
 * filters go through ToQtFilter and error texts through ErrorBoxText on the way in. Each dialog
 * lives only for its call, so no choice is carried over to the next one by this class.
 * OpenAddresses uses just the DialogService interface and so works with scripted answers too.
 */
#include "dialogs/QtDialogService.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#include "about/Version.h"

namespace tw {

namespace {
const QString kTitle = QStringLiteral(TAPEWRIGHT_NAME);
}

// Only the character code counts: "Failed" gains a stop, a closing parenthesis (41, below the
// stop's 46) does not, and a question mark (63) does. The empty check comes first because back()
// needs a character.
QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + QChar('.');
  return message;
}

void OpenAddresses(DialogService& dialogs, QWidget* parent, const QList<QUrl>& urls) {
  QStringList failed;
  for (const QUrl& url : urls)
    if (!dialogs.OpenUrl(url)) failed << url.toDisplayString();
  if (!failed.isEmpty())
    dialogs.ShowMessage(parent, QStringLiteral("Cannot open %1: no program for it was found.")
                                    .arg(failed.join(QStringLiteral(" or "))));
}

// The example in the header splits into four parts and comes out as "BF files (*.b);;All files
// (*)".
QString ToQtFilter(const QString& filter) {
  const QStringList parts = filter.split(QChar('|'));
  QStringList entries;
  // Parts are taken in pairs. A last name without a pattern is dropped, and an empty filter gives
  // an empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt takes the patterns from the parentheses of the name, so the name carries them.
    QString patterns = parts[i + 1];
    // Qt separates the patterns of one entry by spaces, so "*.b;*.txt" becomes "*.b *.txt".
    patterns.replace(QChar(';'), QChar(' '));
    // In Qt's matching "*.*" asks for a dot in the name, which would hide files without an
    // extension.
    if (patterns == QStringLiteral("*.*")) patterns = QStringLiteral("*");
    QString name = parts[i];
    // The name is cut at its first parenthesis, or the entry would list its patterns twice.
    const qsizetype open = name.indexOf(QChar('('));
    if (open >= 0) name = name.left(open).trimmed();
    entries << QStringLiteral("%1 (%2)").arg(name, patterns);
  }
  return entries.join(QStringLiteral(";;"));
}

void QtDialogService::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, parent);
  box.exec();
}

void QtDialogService::ShowError(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, kTitle, ErrorBoxText(text), QMessageBox::Ok, parent);
  box.exec();
}

int QtDialogService::AskYesNoCancel(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::Cancel);
  // Escape and closing the box count as Cancel through the escape button and end in the default
  // branch.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

std::optional<QString> QtDialogService::GetOpenFileName(QWidget* parent,
                                                        const FileDialogSpec& spec) {
  QFileDialog dialog(parent, QString(), spec.startFolder, ToQtFilter(spec.filter));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // This mode also accepts a typed name that does not exist, so callers must be ready for a
  // missing file.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!spec.defaultExtension.isEmpty()) dialog.setDefaultSuffix(spec.defaultExtension);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

std::optional<QString> QtDialogService::GetSaveFileName(QWidget* parent,
                                                        const FileDialogSpec& spec) {
  QFileDialog dialog(parent, QString(), spec.startFolder, ToQtFilter(spec.filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Replacing an existing file asks nothing, as the save commands have always done.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!spec.defaultExtension.isEmpty()) dialog.setDefaultSuffix(spec.defaultExtension);
  // GetSaveFileNameInExistingFolder sends a refused path back through this field when it asks
  // again.
  if (!spec.initialName.isEmpty()) dialog.selectFile(spec.initialName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

// The dialog has both a Qt parent and an owning pointer, so the pointer must let go of it before
// the parent is destroyed.
std::unique_ptr<QFontDialog> MakeFontDialog(QWidget* parent, const QFont& initial) {
  auto dialog = std::make_unique<QFontDialog>(parent);
  // Only Qt's own dialog can be trimmed to what the commands offer.
  dialog->setOption(QFontDialog::DontUseNativeDialog);
  dialog->setCurrentFont(initial);
  // The effects (underline, strike-out) are the only check boxes; their group goes.
  for (QCheckBox* effect : dialog->findChildren<QCheckBox*>()) {
    // Once hidden, a ticked box could not be cleared by the user. This has to follow
    // setCurrentFont, which sets the boxes from the initial font.
    effect->setChecked(false);
    if (auto* group = qobject_cast<QGroupBox*>(effect->parentWidget())) group->hide();
    effect->hide();
  }
  // The style stays selected although it is never applied: without one the Sample is empty.
  return dialog;
}

std::optional<QFont> QtDialogService::GetFont(QWidget* parent, const QFont& initial) {
  const std::unique_ptr<QFontDialog> dialog = MakeFontDialog(parent, initial);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->selectedFont();
}

// True means that the request was passed on, not that the page or mail was really shown.
bool QtDialogService::OpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

std::optional<QString> QtDialogService::GetText(QWidget* parent, const QString& prompt) {
  // The flag tells a cancelled prompt from one accepted with an empty text, which is returned as
  // an empty string.
  bool ok = false;
  const QString text = QInputDialog::getText(parent, kTitle, prompt, QLineEdit::Normal, {}, &ok);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace tw
