#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "app/DialogService.h"

namespace tw {

// A dialog service that answers from scripts and records everything it was asked. A dialog
// asked for without a scripted answer fails the test and is cancelled, so nothing ever waits.
class FakeDialogService final : public DialogService {
 public:
  struct Question {
    QString text;
    QString caption;
  };

  // Scripts, consumed in order. std::nullopt stands for a cancelled dialog.
  std::deque<int> answers;
  std::deque<std::optional<QString>> openNames;
  std::deque<std::optional<QString>> saveNames;
  std::deque<std::optional<QFont>> fonts;

  // What was shown and asked, in order.
  std::vector<QString> messages;
  std::vector<QString> errors;
  std::vector<Question> questions;
  std::vector<FileDialogSpec> openDialogs;
  std::vector<FileDialogSpec> saveDialogs;
  std::vector<QUrl> urls;

  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }

  int AskYesNoCancel(QWidget*, const QString& text, const QString& caption) override {
    questions.push_back({text, caption});
    return Next(answers, static_cast<int>(IDCANCEL), "question");
  }
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogSpec& spec) override {
    openDialogs.push_back(spec);
    return Next(openNames, std::optional<QString>(), "open dialog");
  }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogSpec& spec) override {
    saveDialogs.push_back(spec);
    return Next(saveNames, std::optional<QString>(), "save dialog");
  }
  std::optional<QFont> GetFont(QWidget*, const QFont&) override {
    return Next(fonts, std::optional<QFont>(), "font dialog");
  }
  void OpenUrl(const QUrl& url) override { urls.push_back(url); }

  // True when every scripted answer was used.
  bool AllAnswered() const {
    return answers.empty() && openNames.empty() && saveNames.empty() && fonts.empty();
  }

 private:
  template <typename T>
  // `answer` comes in as the cancel answer and stays it when nothing is scripted.
  static T Next(std::deque<T>& script, T answer, const char* what) {
    if (script.empty()) {
      ADD_FAILURE() << "unexpected " << what;
    } else {
      std::swap(answer, script.front());
      script.pop_front();
    }
    return answer;
  }
};

}  // namespace tw
