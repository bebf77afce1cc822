#pragma once

#include <QFont>
#include <QSize>

class QLabel;
class QListView;
class QListWidget;
class QMainWindow;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace tw {

struct MachineState;
class InputPanel;
class MemoryModel;
class OutputPane;
class EditView;

// The main window's widget tree, named as the rest of the system knows its controls (the names
// are also the object names). SetupUi builds it into a window at the designed geometry; the
// widgets belong to the window.
struct MainWindowUi {
  QWidget* pnRight = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* tsMemory = nullptr;
  QListView* lbMem = nullptr;
  MemoryModel* memoryModel = nullptr;  // the rows of lbMem, made from the machine's tape
  QWidget* tsAscii = nullptr;
  QListWidget* lbAscii = nullptr;
  QWidget* pnMain = nullptr;
  QWidget* pnTop = nullptr;
  QWidget* pnWarning = nullptr;
  QLabel* Label1 = nullptr;
  EditView* mmInput = nullptr;
  QWidget* pnButtons = nullptr;
  QPushButton* btnRun = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnDebug = nullptr;
  QPushButton* btnTrace = nullptr;
  QPushButton* btnRunToCursor = nullptr;
  QToolButton* btnOutputMenu = nullptr;
  QStatusBar* sbTop = nullptr;
  QLabel* sbPanels[4] = {};
  QSplitter* splBottom = nullptr;
  QWidget* pnInput = nullptr;
  OutputPane* mmOutput = nullptr;
  // The input panel, which owns its controls (edtEnterText ...).
  InputPanel* pnInputControls = nullptr;
  QTimer* tmRefresh = nullptr;

  // Builds the tree into `window`, whose font must be set first, and keeps the designed texts
  // whole in the faces shown (see FitDesignedTexts) from then on.
  void SetupUi(QMainWindow* window, const MachineState& machine);

  // The designed sizes hold the designed texts in the designed faces. A substitute face that is
  // wider gets what it needs: a wider run button (the buttons after it move along, keeping the
  // designed gaps) or status panel (sized for a large program, an 11-digit move count and a
  // day's seconds), and a taller warning panel.
  void FitDesignedTexts();
  void FitWarningHeight();
  void PlaceOutputMenuButton();

  // The client area below the menu at the designed size.
  static QSize DesignedClientSize();
};

// The window's designed face where the system may lack it: one of similar width keeps the texts
// close to the design; fontconfig's own choice is much wider. The name stays the designed one.
QFont WindowFont(const QString& face, int points);

}  // namespace tw
