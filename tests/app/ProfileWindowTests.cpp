// Run > Profile in the main window under the offscreen platform: the heat map on the editor's
// instructions, the hottest loop in the status bar, the list of loops and its way to the loop.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/InputPanel.h"
#include "app/MainFrm.h"
#include "app/ProfileUi.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"
#include "textview/EditView.h"

namespace tw {
namespace {

class ProfileWindowTest : public ::testing::Test {
 protected:
  FakeDialogService dialogs;
  QTemporaryDir settingsDir;
  TfrmMain w{dialogs, std::filesystem::path(settingsDir.path().toStdString())};

  EditView& Editor() { return *w.Ui().mmInput; }
  ProfileUi& Profile() { return w.Profiler(); }
  // The heat level at an editor byte offset; 0 where no instruction executed.
  int LevelAt(std::size_t offset) {
    for (const EditView::HeatSpan& s : Editor().Heat())
      if (offset >= s.offset && offset < s.offset + s.length) return s.level;
    return 0;
  }
  QStringList Row(int row) {
    QStringList cells;
    for (int c = 0; c < Profile().tblLoops->columnCount(); ++c)
      cells << Profile().tblLoops->item(row, c)->text();
    return cells;
  }
};

TEST_F(ProfileWindowTest, ProfileShowsTheHeatTheHottestLoopAndTheLoopsWhichLeadToTheirBrackets) {
  // An outer loop of two passes (line 2, column 1) around an inner one of six (column 6).
  w.SetSourceBytes("++\r\n[>+++[-]<-]");
  w.show();
  ASSERT_TRUE(Profile().lblHottest->text().isEmpty());
  const QSize size = w.size();
  const int narrowest = w.minimumSizeHint().width();
  w.Actions().Profile1->trigger();
  EXPECT_FALSE(w.Runner().Executing());
  QApplication::processEvents();
  EXPECT_EQ(w.size(), size);
  EXPECT_EQ(w.minimumSizeHint().width(), narrowest)
      << "the hottest loop takes the room there is: the window never grows for it";
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "31 moves");

  // The inner loop's body ran six times, the most: full heat; once is faint; the break none.
  EXPECT_EQ(LevelAt(10), 255);
  EXPECT_EQ(LevelAt(11), 255);
  EXPECT_EQ(LevelAt(0), ProfileUi::HeatLevel(1, 6));
  EXPECT_LT(LevelAt(0), LevelAt(5));
  EXPECT_EQ(LevelAt(2), 0);
  EXPECT_EQ(LevelAt(3), 0);
  EXPECT_EQ(LevelAt(5), LevelAt(14)) << "the outer loop's instructions ran twice each";

  EXPECT_FALSE(Profile().lblHottest->text().isEmpty());
  // At the designed size there is room for the share at least.
  EXPECT_TRUE(Profile().lblHottest->text().contains("48.39%") ||
              Profile().lblHottest->text().contains(">48%<"))
      << Profile().lblHottest->text().toStdString();
  // Wider, the longest wording.
  w.resize(size.width() + 600, size.height());
  QApplication::processEvents();
  EXPECT_TRUE(Profile().lblHottest->text().contains("Hottest loop 2:1: 48.39% of moves"))
      << Profile().lblHottest->text().toStdString();
  w.resize(size);
  QApplication::processEvents();
  EXPECT_TRUE(
      Profile().lblHottest->toolTip().startsWith("Hottest loop 2:1: 48.39% of moves, 2 passes"))
      << Profile().lblHottest->toolTip().toStdString();

  w.Actions().Profileloops1->trigger();
  ASSERT_TRUE(Profile().dlgLoops->isVisible());
  ASSERT_EQ(Profile().tblLoops->rowCount(), 2);
  EXPECT_EQ(Row(0), QStringList({"2:1", "2", "15", "48.39%"}));
  EXPECT_EQ(Row(1), QStringList({"2:6", "6", "14", "45.16%"}));

  // A click on the inner loop's row selects its bracket in the editor.
  QTableWidget* table = Profile().tblLoops;
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(1, 2)).center());
  EXPECT_EQ(Editor().SelectionStart(), 9u);
  EXPECT_EQ(Editor().SelectionEnd(), 10u);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(0, 0)).center());
  EXPECT_EQ(Editor().SelectionStart(), 4u);

  // The status bar's line opens the list too.
  Profile().dlgLoops->hide();
  emit Profile().lblHottest->linkActivated(QStringLiteral("loops"));
  EXPECT_TRUE(Profile().dlgLoops->isVisible());

  // An edit takes the heat away; so does a new run, with the line and the list.
  EditAt(Editor(), 0, 0, "+");
  EXPECT_TRUE(Editor().Heat().empty());
  w.Actions().Profile1->trigger();
  EXPECT_FALSE(Editor().Heat().empty());
  w.Actions().Run2->trigger();
  EXPECT_TRUE(Editor().Heat().empty());
  EXPECT_TRUE(Profile().lblHottest->text().isEmpty());
  EXPECT_EQ(Profile().tblLoops->rowCount(), 0);
}

TEST_F(ProfileWindowTest, AProfileRunWaitsForInputAsRunDoesAndShowsItsProfileAtTheEnd) {
  w.SetSourceBytes(",[->+<]");
  w.show();
  w.Actions().Profile1->trigger();
  ASSERT_TRUE(w.Runner().Executing());
  ASSERT_TRUE(w.Ui().pnInputControls->isVisible());
  EXPECT_TRUE(Editor().Heat().empty()) << "no profile before the run stops";
  w.Runner().SubmitInput("\x03", "", false);
  EXPECT_FALSE(w.Runner().Executing());
  // The input from the panel is no move; the loop is all the moves.
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "16 moves");
  EXPECT_TRUE(
      Profile().lblHottest->toolTip().startsWith("Hottest loop 1:2: 100.00% of moves, 3 passes"))
      << Profile().lblHottest->toolTip().toStdString();
  EXPECT_EQ(LevelAt(0), 0);
  EXPECT_EQ(LevelAt(2), 255);
}

TEST_F(ProfileWindowTest, ResetStopsAnEndlessProfileRunAndShowsWhereItsMovesWent) {
  // Reset pressed during a yield of an endless run: the profile so far, summing to its moves.
  w.SetSourceBytes("+[>+<]");
  w.show();
  QTimer::singleShot(50, &w, [this] { w.Actions().Reset1->trigger(); });
  w.Actions().Profile1->trigger();
  EXPECT_FALSE(w.Runner().Executing());
  EXPECT_TRUE(Profile().lblHottest->toolTip().startsWith("Hottest loop 1:2: 100.00% of moves"))
      << Profile().lblHottest->toolTip().toStdString();
  EXPECT_EQ(LevelAt(0), LevelAt(1)) << "the first + and the [ ran once";
  EXPECT_LT(LevelAt(1), 100);
  EXPECT_GE(LevelAt(2), 250);
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
