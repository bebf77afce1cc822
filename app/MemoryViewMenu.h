#pragma once

#include <QObject>
#include <cstdint>

class QAction;
class QListView;
class QMenu;
class QPoint;

namespace tw {

class DebuggerUi;
class DialogService;

// The memory view's mouse: its context menu `pmMemory` of watches on the row under the mouse,
// the double-click placeholder and the Alt-click greetings.
class MemoryViewMenu final : public QObject {
  Q_OBJECT

 public:
  MemoryViewMenu(QListView& lbMem, DialogService& dialogs, DebuggerUi& debugger,
                 QObject* parent = nullptr);

  // The menu for the row under `pos` (viewport coordinates).
  void lbMemContextPopup(const QPoint& pos);
  void Pausewhenthiscellchanges1Click();
  void Pausewhenthiscellbecomes1Click();
  void Pausewhenthepointerreachesthiscell1Click();
  void Clearwatches1Click();
  void lbMemDblClick();
  void lbMemMouseDown(Qt::KeyboardModifiers modifiers);

  QMenu* pmMemory = nullptr;
  QAction* Pausewhenthiscellchanges1 = nullptr;
  QAction* Pausewhenthiscellbecomes1 = nullptr;
  QAction* Pausewhenthepointerreachesthiscell1 = nullptr;
  QAction* Clearwatches1 = nullptr;

  std::uint32_t GreetingCount = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListView& lbMem_;
  DialogService& dialogs_;
  DebuggerUi& debugger_;
  int menuRow_ = -1;  // the row the menu was opened on
};

}  // namespace tw
