#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace tw {

class DialogService;
class OutputPane;

// The output pane's menu `pmOutput`, opened by the ▲ button `btnOutputMenu` above the pane (a
// click opens it upwards from the button, a right-click at the mouse): copy, save or clear the
// pane's text, or change its font.
class OutputPaneMenu final : public QObject {
  Q_OBJECT

 public:
  // `changeFont` is the output font command.
  OutputPaneMenu(OutputPane& pane, QToolButton& button, DialogService& dialogs,
                 std::function<void()> changeFont, QObject* parent = nullptr);

  void btnOutputMenuClick();
  void Copyall1Click();
  void Savetofile1Click();
  void Clear1Click();

  QMenu* pmOutput = nullptr;
  QAction* Copyall1 = nullptr;
  QAction* Savetofile1 = nullptr;
  QAction* Clear1 = nullptr;
  QAction* Changefont1 = nullptr;

 private:
  OutputPane& pane_;
  QToolButton& button_;
  DialogService& dialogs_;
};

}  // namespace tw
