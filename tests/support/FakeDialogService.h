#pragma once

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "app/DialogService.h"

namespace tw {

// A scripted stand-in for every dialog: answers come from queues filled by the test, and every
// box shown is recorded. An unscripted question is answered with Cancel and an unscripted file
// dialog is cancelled, so a forgotten answer never blocks.
class FakeDialogService final : public DialogService {
 public:
  QStringList messages;
  QStringList errors;
  QStringList questions;
  std::vector<FileDialogSpec> openSpecs;
  std::vector<FileDialogSpec> saveSpecs;
  std::vector<QUrl> openedUrls;

  std::deque<int> answers;
  std::deque<std::optional<QString>> openNames;
  std::deque<std::optional<QString>> saveNames;
  std::deque<std::optional<QFont>> fonts;
  std::vector<QFont> fontRequests;

  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  void ShowError(QWidget*, const QString& text) override { errors << text; }
  int AskYesNoCancel(QWidget*, const QString& text, const QString& caption) override {
    questions << caption + QStringLiteral(": ") + text;
    return Take(answers, static_cast<int>(IDCANCEL));
  }
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogSpec& spec) override {
    openSpecs.push_back(spec);
    return Take(openNames, std::optional<QString>());
  }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogSpec& spec) override {
    saveSpecs.push_back(spec);
    return Take(saveNames, std::optional<QString>());
  }
  std::optional<QFont> GetFont(QWidget*, const QFont& initial) override {
    fontRequests.push_back(initial);
    return Take(fonts, std::optional<QFont>());
  }
  void OpenUrl(const QUrl& url) override { openedUrls.push_back(url); }

 private:
  template <typename T>
  static T Take(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

}  // namespace tw
