#pragma once

#include "runcontrol/RunControl.h"

class QMainWindow;

namespace tw {

class DialogService;
class EditorAdapter;
class MainActions;
class ProfileUi;
struct MainWindowUi;

// What run control shows, shown in the main window: the caption, the status bar, the editor's
// selection and read-only state, the output pane, the input panel, the memory view and the
// message boxes.
class WindowRunView final : public RunView {
 public:
  WindowRunView(QMainWindow& window, MainWindowUi& ui, EditorAdapter& editor,
                DialogService& dialogs);

  std::string EditorText() const override;
  bool EditorIsEmpty() const override;
  std::int64_t EditorSelectionStart() const override;
  void SetEditorReadOnly(bool readOnly) override;
  void SelectInEditor(std::int64_t start, std::int64_t length) override;
  void CollapseEditorSelection() override;
  void SetCaption(const std::string& caption) override;
  void SetStatusText(int panel, const std::string& text) override;
  void ClearOutputPane() override;
  bool AppendToOutputPane(const std::string& text) override;
  void ShowInputPanel(bool show) override;
  std::int64_t MemoryRowCount() const override;
  void SetMemoryRowCount(std::int64_t rows) override;
  void ShowCurrentCell(std::int64_t row) override;
  void ShowMessage(const std::string& text) override;
  void ShowPauseReason(const std::string& text) override;
  void ProcessPendingEvents() override;
  std::uint32_t TickCount() const override;
  int SecondsOfDay() const override;
  void ShowProfile(const RunProfile* profile) override;
  void ShowCanGoBack(bool can) override;
  // The menu whose items it enables; none until the window has built it.
  void SetActions(MainActions* actions) { actions_ = actions; }
  // Where profiles are shown; none until the window has built it.
  void SetProfileView(ProfileUi* view) { profile_ = view; }

 private:
  QMainWindow& window_;
  MainWindowUi& ui_;
  EditorAdapter& editor_;
  DialogService& dialogs_;
  ProfileUi* profile_ = nullptr;
  MainActions* actions_ = nullptr;
};

}  // namespace tw
