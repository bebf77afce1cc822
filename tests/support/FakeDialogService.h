#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "dialogs/DialogService.h"

namespace tw {

// A scripted stand-in for the desktop's dialogs: answers come from queues filled by the test,
// and everything asked or shown is recorded. A dialog without a scripted answer fails the test
// and is answered as cancelled, so nothing ever waits.
class FakeDialogService final : public DialogService {
 public:
  struct Question {
    QString text;
    QString caption;
  };

  // Scripted answers, taken from the front.
  std::deque<int> yesNoCancelAnswers;
  std::deque<std::optional<QString>> openFileNames;
  std::deque<std::optional<QString>> saveFileNames;
  std::deque<std::optional<QFont>> fonts;
  std::deque<std::optional<QString>> texts;

  // What happened, in order.
  std::vector<QString> messages;
  std::vector<QString> errors;
  std::vector<Question> questions;
  std::vector<FileDialogSpec> openDialogs;
  std::vector<FileDialogSpec> saveDialogs;
  std::vector<QFont> fontDialogs;
  std::vector<QUrl> openedUrls;
  std::vector<QString> prompts;

  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  int AskYesNoCancel(QWidget*, const QString& text, const QString& caption) override {
    questions.push_back({text, caption});
    return Take(yesNoCancelAnswers, static_cast<int>(IDCANCEL), "question");
  }
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogSpec& spec) override {
    openDialogs.push_back(spec);
    return Take(openFileNames, std::optional<QString>(), "open dialog");
  }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogSpec& spec) override {
    saveDialogs.push_back(spec);
    return Take(saveFileNames, std::optional<QString>(), "save dialog");
  }
  std::optional<QFont> GetFont(QWidget*, const QFont& initial) override {
    fontDialogs.push_back(initial);
    return Take(fonts, std::optional<QFont>(), "font dialog");
  }
  // Whether the desktop can open addresses.
  bool urlsOpen = true;
  bool OpenUrl(const QUrl& url) override {
    openedUrls.push_back(url);
    return urlsOpen;
  }
  std::optional<QString> GetText(QWidget*, const QString& prompt) override {
    prompts.push_back(prompt);
    return Take(texts, std::optional<QString>(), "text prompt");
  }

  // True when every scripted answer was used.
  bool AllAnswered() const {
    return yesNoCancelAnswers.empty() && openFileNames.empty() && saveFileNames.empty() &&
           fonts.empty() && texts.empty();
  }

 private:
  template <typename T>
  static T Take(std::deque<T>& queue, T whenEmpty, const char* what) {
    if (queue.empty()) ADD_FAILURE() << "unexpected " << what;
    if (!queue.empty()) {
      whenEmpty = std::move(queue.front());
      queue.pop_front();
    }
    return whenEmpty;
  }
};

}  // namespace tw
