#pragma once

#include <QObject>
#include <cstdint>
#include <vector>

#include "machine/Profile.h"

class QDialog;
class QEvent;
class QLabel;
class QStatusBar;
class QTableWidget;
class QWidget;

namespace tw {

class EditorAdapter;

// The profile's window side: the heat map of a finished Profile run on the editor's
// instructions, the hottest loop in the status bar, and the list of loops by share of moves,
// whose rows put the caret on their loop's `[`.
class ProfileUi final : public QObject {
  Q_OBJECT

 public:
  ProfileUi(EditorAdapter& editor, QStatusBar& statusBar, QWidget* window);

  // A run's profile, or null to take the last one away (a run starting).
  void ShowProfile(const RunProfile* profile);
  // Opens the list of loops (empty without a profile) and brings it to the front.
  void ShowLoops();

  // The status bar's line ("Hottest loop ..."), and the list's window and table. The line takes
  // the room the panels leave, never more (the window keeps its size), in the longest wording
  // that fits; the tip has it in full.
  QLabel* lblHottest = nullptr;
  QDialog* dlgLoops = nullptr;
  QTableWidget* tblLoops = nullptr;

  // Heat levels from 1 to 255, growing with the logarithm of the count.
  static std::uint8_t HeatLevel(std::int64_t count, std::int64_t most);
  // The list shows the loops with the most moves, this many at most.
  static constexpr int kMaxRows = 1000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitHottest();
  void FillTable();
  void GoToRow(int row);

  EditorAdapter& editor_;
  std::vector<LoopProfile> loops_;  // of the profile shown, by own moves
  QStringList hottestForms_;        // longest first
};

}  // namespace tw
