#pragma once

#include <string>

#include "source/DocumentView.h"
#include "source/SourceDocument.h"
#include "tests/support/FakeDialogService.h"

namespace tw {

// The main window as the document commands see it. Setting the text runs the change handler,
// which marks the document modified, as the editor does.
class FakeDocumentView final : public DocumentView {
 public:
  explicit FakeDocumentView(const FakeDialogService& dialogs) : dialogs_(dialogs) {}

  SourceDocument* document = nullptr;
  std::string text;
  std::string output = "earlier output";
  bool executing = false;
  std::optional<QString> settingsError;
  int settingsWrites = 0;
  std::size_t questionsBeforeSettings = 0;
  int changes = 0;

  std::string EditorText() const override { return text; }
  void SetEditorText(const std::string& t) override {
    text = t;
    ++changes;
    if (document) document->Modified = true;
  }
  void ClearOutputPane() override { output.clear(); }
  bool IsExecuting() const override { return executing; }
  std::optional<QString> SaveSettings() override {
    ++settingsWrites;
    questionsBeforeSettings = dialogs_.questions.size();
    return settingsError;
  }
  QWidget* DialogParent() override { return nullptr; }

 private:
  const FakeDialogService& dialogs_;
};

}  // namespace tw
