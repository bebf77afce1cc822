#pragma once

#include <memory>

#include "dialogs/DialogService.h"

class QFontDialog;

namespace tw {

// The real dialogs of the desktop.
class QtDialogService final : public DialogService {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  int AskYesNoCancel(QWidget* parent, const QString& text, const QString& caption) override;
  std::optional<QString> GetOpenFileName(QWidget* parent, const FileDialogSpec& spec) override;
  std::optional<QString> GetSaveFileName(QWidget* parent, const FileDialogSpec& spec) override;
  std::optional<QFont> GetFont(QWidget* parent, const QFont& initial) override;
  bool OpenUrl(const QUrl& url) override;
  std::optional<QString> GetText(QWidget* parent, const QString& prompt) override;
};

// The font dialog as the font commands want it, ready to run: open on `initial`, no effects
// to choose, and no style selected.
std::unique_ptr<QFontDialog> MakeFontDialog(QWidget* parent, const QFont& initial);

}  // namespace tw
