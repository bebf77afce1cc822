#pragma once

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "runcontrol/RunControl.h"

namespace tw {

// Records everything run control shows, so that its state tables are tested without a window.
class FakeRunView final : public RunView {
 public:
  std::string editorText;
  std::int64_t selectionStart = 0;
  std::int64_t selectionLength = 0;
  bool readOnly = false;
  std::string caption = kAppTitle;
  std::string panels[4];
  std::string pane;
  std::size_t paneLimit = std::string::npos;
  std::vector<std::string> appends;
  bool inputPanelShown = false;
  int inputPanelHides = 0;
  std::int64_t memoryRows = 0;
  std::int64_t currentCell = -1;
  std::vector<std::string> messages;
  std::string pauseReason;
  // Runs during a message box: the box is modal, but timers still tick.
  std::function<void()> onMessage;
  // Runs at each yield to the event loop: the user's commands happen here.
  std::function<void()> onEvents;
  int yields = 0;
  mutable std::uint32_t ticks = 1000;
  std::uint32_t tickStep = 0;    // added at every read of the clock
  std::function<void()> onTick;  // runs at every read of the clock, before it is read
  int secondsOfDay = 12 * 3600;

  // The copy of the editor's text that runs out of memory (counted from 1), 0 for none.
  int editorTextFailsAt = 0;
  mutable int editorTextCopies = 0;
  std::string EditorText() const override {
    if (++editorTextCopies == editorTextFailsAt) throw std::bad_alloc();
    return editorText;
  }
  bool EditorIsEmpty() const override { return editorText.empty(); }
  std::int64_t EditorSelectionStart() const override { return selectionStart; }
  void SetEditorReadOnly(bool value) override { readOnly = value; }
  void SelectInEditor(std::int64_t start, std::int64_t length) override {
    selectionStart = start;
    selectionLength = length;
  }
  void CollapseEditorSelection() override { selectionLength = 0; }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetStatusText(int panel, const std::string& text) override { panels[panel] = text; }
  void ClearOutputPane() override { pane.clear(); }
  bool AppendToOutputPane(const std::string& text) override {
    if (pane.size() + text.size() > paneLimit) return false;
    appends.push_back(text);
    pane += text;
    return true;
  }
  void ShowInputPanel(bool show) override {
    inputPanelShown = show;
    if (!show) ++inputPanelHides;
  }
  std::int64_t MemoryRowCount() const override { return memoryRows; }
  void SetMemoryRowCount(std::int64_t rows) override { memoryRows = rows; }
  void ShowCurrentCell(std::int64_t row) override { currentCell = row; }
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    if (onMessage) onMessage();
  }
  void ShowPauseReason(const std::string& text) override { pauseReason = text; }
  void ShowProfile(const RunProfile* shown) override {
    if (shown)
      profile = *shown;
    else
      profile.reset();
  }
  std::optional<RunProfile> profile;
  void ProcessPendingEvents() override {
    ++yields;
    if (onEvents) onEvents();
  }
  std::uint32_t TickCount() const override {
    if (onTick) onTick();
    return ticks += tickStep;
  }
  int SecondsOfDay() const override { return secondsOfDay; }
};

}  // namespace tw
