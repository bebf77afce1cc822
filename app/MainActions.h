#pragma once

#include <QObject>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace tw {

// The commands of the main menu, one per item; Pascal1Click serves Pascal and Delphi, which the
// sender's tag tells apart.
class MainCommands {
 public:
  virtual ~MainCommands() = default;
  virtual void New1Click() = 0;
  virtual void Open1Click() = 0;
  virtual void Save1Click() = 0;
  virtual void Saveas1Click() = 0;
  virtual void Exit1Click() = 0;
  virtual void Undo1Click() = 0;
  virtual void Selectall1Click() = 0;
  virtual void Preferences1Click() = 0;
  virtual void Source1Click() = 0;
  virtual void Output1Click() = 0;
  virtual void Memory1Click() = 0;
  virtual void btnRunClick() = 0;
  virtual void btnResetClick() = 0;
  virtual void btnDebugClick() = 0;
  virtual void btnTraceClick() = 0;
  virtual void btnRunToCursorClick() = 0;
  virtual void Togglebreakpoint1Click() = 0;
  virtual void Clearallbreakpoints1Click() = 0;
  virtual void Stepover1Click() = 0;
  virtual void Stepback1Click() = 0;
  virtual void Runback1Click() = 0;
  virtual void Profile1Click() = 0;
  virtual void Profileloops1Click() = 0;
  virtual void Compile2Click() = 0;
  virtual void Compileandrun1Click() = 0;
  virtual void Deleteallnonbfchars1Click() = 0;
  virtual void btnRandClick() = 0;
  virtual void C1Click() = 0;
  virtual void Perl1Click() = 0;
  virtual void Pascal1Click(QAction* sender) = 0;
  virtual void Codewithmyinstructions1Click() = 0;
  virtual void Brainfuck1Click() = 0;
  virtual void Author1Click() = 0;
};

// The main menu `mmMenu`: its menus and items, each created, wired to its command and placed
// from one table, with shortcuts that work wherever the focus is in the window.
class MainActions final : public QObject {
  Q_OBJECT

 public:
  // Builds the menu bar of `window`, every item calling into `commands`.
  MainActions(QMainWindow& window, MainCommands& commands);

  // The editors claim keys such as Ctrl+Z and Ctrl+A for themselves; in `editor` the window's
  // shortcuts win.
  void KeepShortcutsIn(QWidget* editor);
  // Enables the items that go back in a run, or greys them.
  void ShowCanGoBack(bool can);

  QMenu *File1 = nullptr, *Edit1 = nullptr, *Options1 = nullptr, *Fonts1 = nullptr, *Run1 = nullptr,
        *Compile1 = nullptr, *Extras1 = nullptr, *Convertto1 = nullptr, *Info1 = nullptr;
  QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Saveas1 = nullptr, *Exit1 = nullptr;
  QAction *Undo1 = nullptr, *Selectall1 = nullptr;
  QAction *Preferences1 = nullptr, *Source1 = nullptr, *Output1 = nullptr, *Memory1 = nullptr;
  QAction *Run2 = nullptr, *Reset1 = nullptr, *Debug1 = nullptr, *race1 = nullptr,
          *Runtocursor1 = nullptr;
  QAction *Togglebreakpoint1 = nullptr, *Clearallbreakpoints1 = nullptr, *Stepover1 = nullptr;
  QAction *Stepback1 = nullptr, *Runback1 = nullptr;
  QAction *Profile1 = nullptr, *Profileloops1 = nullptr;
  QAction *Compile2 = nullptr, *Compileandrun1 = nullptr;
  QAction *Deleteallnonbfchars1 = nullptr, *GeneraterandomBFcode1 = nullptr;
  QAction *C1 = nullptr, *Perl1 = nullptr, *Pascal1 = nullptr, *Delphi1 = nullptr,
          *Codewithmyinstructions1 = nullptr;
  QAction *Brainfuck1 = nullptr, *Author1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMainWindow& window_;
  std::vector<QAction*> goingBack_;
};

}  // namespace tw
