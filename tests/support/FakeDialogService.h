#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>
#include <vector>

#include "app/DialogService.h"

namespace tw::test {

// A dialog service for tests: every answer comes from a queue that the test fills beforehand,
// and everything shown is recorded. A dialog that the test did not expect fails the test and
// is answered as if cancelled, so nothing ever waits for a user.
class FakeDialogService final : public DialogService {
 public:
  struct Question {
    QString text;
    QString caption;
  };

  // Answers, taken from the front.
  std::deque<int> yesNoCancelAnswers;
  std::deque<std::optional<QString>> openFileAnswers;
  std::deque<std::optional<QString>> saveFileAnswers;
  std::deque<std::optional<QFont>> fontAnswers;

  // What was shown or asked, in order.
  QStringList messages;
  QStringList errors;
  std::vector<Question> questions;
  std::vector<FileDialogSpec> openRequests;
  std::vector<FileDialogSpec> saveRequests;
  std::vector<QFont> fontRequests;
  std::vector<QUrl> openedUrls;

  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  void ShowError(QWidget*, const QString& text) override { errors << text; }

  int AskYesNoCancel(QWidget*, const QString& text, const QString& caption) override {
    questions.push_back({text, caption});
    return Take(yesNoCancelAnswers, int(IDCANCEL), "question", text);
  }
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogSpec& spec) override {
    openRequests.push_back(spec);
    return Take(openFileAnswers, std::optional<QString>(), "open dialog", spec.filter);
  }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogSpec& spec) override {
    saveRequests.push_back(spec);
    return Take(saveFileAnswers, std::optional<QString>(), "save dialog", spec.filter);
  }
  std::optional<QFont> GetFont(QWidget*, const QFont& initial) override {
    fontRequests.push_back(initial);
    return Take(fontAnswers, std::optional<QFont>(), "font dialog", initial.family());
  }
  void OpenUrl(const QUrl& url) override { openedUrls.push_back(url); }

 private:
  template <class T>
  static T Take(std::deque<T>& answers, T whenUnexpected, const char* what, const QString& detail) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected " << what << ": " << detail.toStdString();
      return whenUnexpected;
    }
    struct PopWhenDone {
      std::deque<T>& queue;
      ~PopWhenDone() { queue.pop_front(); }
    } pop{answers};
    return answers.front();
  }
};

}  // namespace tw::test
