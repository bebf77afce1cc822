// The debugger's commands in the main window under the offscreen platform: the Run menu's new
// items and keys, breakpoint marks in the editor, watches from the memory view's menu.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "app/InputPanel.h"
#include "app/MainFrm.h"
#include "app/MemoryView.h"
#include "app/MemoryViewMenu.h"
#include "app/OutputPane.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/MenuCaption.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

class DebuggerWindowTest : public ::testing::Test {
 protected:
  FakeDialogService dialogs;
  QTemporaryDir settingsDir;
  TfrmMain w{dialogs, std::filesystem::path(settingsDir.path().toStdString())};

  void PutCaret(int pos) { SetCaret(*w.Ui().mmInput, pos); }
  // The editor positions of the marks as the editor paints them (one character each).
  std::vector<int> Marks() const { return MarkPositions(*w.Ui().mmInput); }
  void OpenMemoryMenuOn(int row) {
    const QRect rect = w.Ui().lbMem->visualRect(w.Ui().lbMem->model()->index(row, 0));
    w.MemoryMenu().lbMemContextPopup(rect.center());
    w.MemoryMenu().pmMemory->hide();
  }
  QColor RowColor(int row) {
    const QRect rect = w.Ui().lbMem->visualRect(w.Ui().lbMem->model()->index(row, 0));
    const QImage image = w.Ui().lbMem->viewport()->grab().toImage();
    return image.pixelColor(rect.right() - 2, rect.center().y());
  }
};

TEST_F(DebuggerWindowTest, TheRunMenuEndsWithTheNewItemsAndTheirKeysWorkEverywhere) {
  QMenu* runMenu = w.findChild<QMenu*>("Run1");
  ASSERT_NE(runMenu, nullptr);
  QStringList items;
  for (QAction* a : runMenu->actions()) items << (a->isSeparator() ? "-" : Caption(a));
  EXPECT_EQ(items, QStringList({"Run", "Reset", "Debug", "-", "Trace", "Run to cursor", "-",
                                "Toggle breakpoint", "Clear all breakpoints", "Step over",
                                "Step back", "Run back", "-", "Profile", "Profile loops..."}));
  EXPECT_EQ(w.Actions().Togglebreakpoint1->shortcut(), QKeySequence("F5"));
  EXPECT_TRUE(w.Actions().Clearallbreakpoints1->shortcut().isEmpty());
  EXPECT_EQ(w.Actions().Stepover1->shortcut(), QKeySequence("Shift+F8"));
  QStringList memory;
  for (QAction* a : w.MemoryMenu().pmMemory->actions()) memory << Caption(a);
  EXPECT_EQ(memory, QStringList({"Pause when this cell changes", "Pause when this cell becomes...",
                                 "Pause when the pointer reaches this cell", "Clear watches"}));

  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (QAction* action : {w.Actions().Togglebreakpoint1, w.Actions().Stepover1, w.Actions().Debug1})
    action->disconnect(&w);
  w.Ui().pnInputControls->show();
  for (QWidget* focus : {static_cast<QWidget*>(w.Ui().mmInput),
                         static_cast<QWidget*>(w.Ui().pnInputControls->edtEnterText)}) {
    focus->setFocus();
    QSignalSpy toggle(w.Actions().Togglebreakpoint1, &QAction::triggered);
    QSignalSpy stepOver(w.Actions().Stepover1, &QAction::triggered);
    QSignalSpy debug(w.Actions().Debug1, &QAction::triggered);
    QTest::keyClick(focus, Qt::Key_F5);
    QTest::keyClick(focus, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(toggle.count(), 1) << focus->objectName().toStdString();
    EXPECT_EQ(stepOver.count(), 1) << focus->objectName().toStdString();
    EXPECT_EQ(debug.count(), 0) << "Shift+F8 is not Debug";
  }
}

TEST_F(DebuggerWindowTest, BreakpointsAreMarkedFollowEditsAndStayOutOfTheText) {
  w.SetSourceBytes("+\r\n>+ x.");
  PutCaret(3);  // after the '>' on the second line
  w.Actions().Togglebreakpoint1->trigger();
  EXPECT_EQ(Marks(), std::vector<int>{2});
  EXPECT_EQ(w.Runner().Breakpoints(), std::vector<std::int32_t>{4});  // CR LF counts two
  PutCaret(6);  // after the comment 'x': no mark
  w.Actions().Togglebreakpoint1->trigger();
  PutCaret(0);
  w.Actions().Togglebreakpoint1->trigger();
  PutCaret(7);
  w.Actions().Togglebreakpoint1->trigger();
  EXPECT_EQ(Marks(), (std::vector<int>{2, 6}));
  EXPECT_EQ(w.SourceBytes(), "+\r\n>+ x.");

  EditAt(*w.Ui().mmInput, 0, 0, "++");  // before both marks
  EXPECT_EQ(Marks(), (std::vector<int>{4, 8}));
  EXPECT_EQ(w.Runner().Breakpoints(), (std::vector<std::int32_t>{6, 10}));
  EditAt(*w.Ui().mmInput, 4, 1, "");  // the marked '>'
  EXPECT_EQ(Marks(), std::vector<int>{7});
  EXPECT_EQ(w.Runner().Breakpoints(), std::vector<std::int32_t>{9});
  PutCaret(8);
  w.Actions().Togglebreakpoint1->trigger();  // toggles the '.' off again
  EXPECT_TRUE(Marks().empty());
  PutCaret(1);
  w.Actions().Togglebreakpoint1->trigger();
  w.Actions().Clearallbreakpoints1->trigger();
  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(w.Runner().Breakpoints().empty());
}

TEST_F(DebuggerWindowTest, RunPausesAtABreakpointAsADebugStepShowsIt) {
  w.SetSourceBytes("++[>+\r\n<-]>.");
  PutCaret(4);  // the '>' in the loop
  w.Actions().Togglebreakpoint1->trigger();
  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(SelectionStart(*w.Ui().mmInput), 3);
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), ">");
  EXPECT_EQ(w.Ui().lbMem->model()->rowCount(), 32768);
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "3 moves");
  EXPECT_EQ(Marks(), std::vector<int>{3});  // kept while the program runs
  w.btnRunClick();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "8 moves");  // the second pass
  PutCaret(4);
  w.Actions().Togglebreakpoint1->trigger();  // marked instructions toggle also while paused
  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_TRUE(Marks().empty());
}

TEST_F(DebuggerWindowTest, WatchesFromTheMemoryMenuAreMarkedAndPauseTheRun) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.SetSourceBytes(">>>+++<<<+++++++++.>>>+");
  w.btnTraceClick();
  ASSERT_EQ(w.Ui().lbMem->model()->rowCount(), 32768);
  OpenMemoryMenuOn(3);
  EXPECT_TRUE(w.MemoryMenu().Pausewhenthiscellchanges1->isEnabled());
  EXPECT_FALSE(w.MemoryMenu().Clearwatches1->isEnabled());
  w.MemoryMenu().Pausewhenthiscellchanges1->trigger();
  const auto* model = static_cast<const MemoryModel*>(w.Ui().lbMem->model());
  EXPECT_TRUE(model->IsWatched(3));
  EXPECT_EQ(RowColor(3), MemoryDelegate::kWatchColor);
  EXPECT_EQ(RowColor(2), QColor(Qt::white));

  dialogs.texts.push_back(QString("x09"));
  OpenMemoryMenuOn(0);
  w.MemoryMenu().Pausewhenthiscellbecomes1->trigger();
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_TRUE(dialogs.prompts[0].contains("cell 0"));
  EXPECT_EQ(RowColor(0), QColor(Qt::black));  // the current cell stays inverted

  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(w.Ui().sbTop->currentMessage(), "Paused: cell 3 changed from 0 to 3");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), "<");
  w.btnRunClick();
  EXPECT_EQ(w.Ui().sbTop->currentMessage(), "Paused: cell 0 changed from 0 to 9");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), ".");

  dialogs.texts.push_back(QString("lots"));
  OpenMemoryMenuOn(1);
  w.MemoryMenu().Pausewhenthiscellbecomes1->trigger();
  EXPECT_EQ(dialogs.messages.back(), "You must enter a number");
  EXPECT_FALSE(model->IsWatched(1));

  OpenMemoryMenuOn(1);
  EXPECT_TRUE(w.MemoryMenu().Clearwatches1->isEnabled());
  w.MemoryMenu().Clearwatches1->trigger();
  EXPECT_FALSE(model->IsWatched(3));
  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_TRUE(w.Ui().sbTop->currentMessage().isEmpty());
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "23 moves");
}

TEST_F(DebuggerWindowTest, APointerWatchFromTheMemoryMenuPausesWhereThePointerArrives) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.SetSourceBytes("+>+>+>+<<<.>>>");
  w.btnTraceClick();
  OpenMemoryMenuOn(2);
  EXPECT_TRUE(w.MemoryMenu().Pausewhenthepointerreachesthiscell1->isEnabled());
  w.MemoryMenu().Pausewhenthepointerreachesthiscell1->trigger();
  const auto* model = static_cast<const MemoryModel*>(w.Ui().lbMem->model());
  EXPECT_TRUE(model->IsWatched(2));
  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(w.Ui().sbTop->currentMessage(), "Paused: pointer reached cell 2 from cell 1");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), "+");
  EXPECT_EQ(w.Ui().lbMem->currentIndex().row(), 2);
  // The run of three moves back passes over it; the run of three forward ends beyond it.
  w.btnRunClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "14 moves");
}

TEST_F(DebuggerWindowTest, StepOverFromTheMenuRunsTheLoop) {
  w.SetSourceBytes("+++[->++<]>.");
  w.btnTraceClick();
  w.btnTraceClick();
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), "[");
  w.Actions().Stepover1->trigger();
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), ">");
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "22 moves");
  w.btnResetClick();
}

// What the window shows of a paused run.
struct Shown {
  QString title, moves, selected, output, reason;
  int selectionStart, currentRow;
  bool inputPanel;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.title.toStdString() << " | " << s.moves.toStdString() << " | at " << s.selectionStart
      << " '" << s.selected.toStdString() << "' | row " << s.currentRow << " | output \""
      << s.output.toStdString() << "\"" << (s.inputPanel ? " | input" : "");
}

TEST_F(DebuggerWindowTest, StepBackShowsEveryDisplayAsItWasAndReplaysTheTypedInput) {
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.SetSourceBytes("++++++++[>++++++\r\n++<-]>+.>,<+.>.");
  const auto shown = [&] {
    return Shown{w.windowTitle(),
                 w.Ui().sbPanels[2]->text(),
                 SelectedText(*w.Ui().mmInput),
                 QString::fromLatin1(w.Ui().mmOutput->Text()),
                 w.Ui().sbTop->currentMessage(),
                 SelectionStart(*w.Ui().mmInput),
                 w.Ui().lbMem->currentIndex().row(),
                 !w.Ui().pnInputControls->isHidden()};
  };
  std::vector<Shown> forward;
  w.btnTraceClick();
  forward.push_back(shown());
  while (w.Runner().Executing() && forward.size() < 200) {
    if (!w.Ui().pnInputControls->isHidden()) {
      w.Ui().pnInputControls->edtEnterText->setText("z");
      w.Ui().pnInputControls->btnEnterChar->click();
    } else {
      w.btnTraceClick();
    }
    if (w.Runner().Executing()) forward.push_back(shown());
  }
  ASSERT_FALSE(w.Runner().Executing());
  ASSERT_EQ(forward.back().output, "AB");  // the last pause shows both letters
  // Once more, up to the last pause, then back step by step with the key.
  w.btnTraceClick();
  for (std::size_t i = 1; i < forward.size(); ++i) {
    if (!w.Ui().pnInputControls->isHidden()) {
      w.Ui().pnInputControls->edtEnterText->setText("z");
      w.Ui().pnInputControls->btnEnterChar->click();
    } else {
      w.btnTraceClick();
    }
  }
  ASSERT_EQ(shown(), forward.back());
  std::size_t at = forward.size() - 1;
  bool sawInput = false;
  while (at > 0) {
    QTest::keyClick(w.Ui().mmInput, Qt::Key_F7, Qt::ShiftModifier);
    const Shown now = shown();
    // Entering the input also took the step after it; going back takes them one at a time.
    if (forward[at - 1].inputPanel && !sawInput) {
      sawInput = true;
      EXPECT_EQ(now.selected, "<");
      EXPECT_EQ(now.moves, forward[at - 1].moves);
      EXPECT_EQ(now.output, forward[at - 1].output);
      continue;
    }
    --at;
    // The Trace that found no input showed the same state, with the input panel.
    if (forward[at].inputPanel) --at;
    Shown expected = forward[at];
    expected.inputPanel = false;
    ASSERT_EQ(now, expected) << "back to pause " << at;
  }
  EXPECT_TRUE(sawInput);
  EXPECT_EQ(w.Ui().mmOutput->Text(), "");
  // Forward again: the input is not asked for, and the letters come back.
  w.Actions().Run2->trigger();
  EXPECT_FALSE(w.Runner().Executing());
  EXPECT_EQ(w.Ui().mmOutput->Text(), "ABz");
  EXPECT_TRUE(w.Ui().pnInputControls->isHidden());
}

TEST_F(DebuggerWindowTest, RunBackReturnsToTheLastBreakpointAndStepBackIsNothingWhenIdle) {
  w.SetSourceBytes("++[>+\r\n<-]>.");
  w.Actions().Stepback1->trigger();
  w.Actions().Runback1->trigger();
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  PutCaret(4);  // the '>' in the loop
  w.Actions().Togglebreakpoint1->trigger();
  w.btnRunClick();
  w.btnRunClick();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "8 moves");
  w.btnTraceClick();
  w.btnTraceClick();
  w.Actions().Runback1->trigger();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "8 moves");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), ">");
  w.Actions().Runback1->trigger();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "3 moves");
  w.Actions().Runback1->trigger();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "0 moves");
  EXPECT_EQ(SelectionStart(*w.Ui().mmInput), 0);
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  w.btnResetClick();
}

// Going back is offered only with a step behind the paused machine: not when idle, not at the
// start of a run nor back there, not while a free run runs; and while it waits for input after
// some steps, but not when the input is the first thing the program asks for.
TEST_F(DebuggerWindowTest, StepBackAndRunBackAreGreyedUnlessAStepLiesBehind) {
  const auto offered = [&] {
    EXPECT_EQ(w.Actions().Stepback1->isEnabled(), w.Actions().Runback1->isEnabled());
    return w.Actions().Stepback1->isEnabled();
  };
  EXPECT_FALSE(offered()) << "idle";
  w.SetSourceBytes(" +[>+<-]>,.");
  w.btnDebugClick();
  EXPECT_FALSE(offered()) << "paused at the start";
  w.btnTraceClick();
  EXPECT_TRUE(offered()) << "a step behind";
  w.Actions().Stepback1->trigger();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "0 moves");
  EXPECT_FALSE(offered()) << "stepped back to the start";
  w.btnTraceClick();
  w.btnTraceClick();
  w.Actions().Runback1->trigger();
  EXPECT_EQ(w.Ui().sbPanels[2]->text(), "0 moves");
  EXPECT_FALSE(offered()) << "run back to the start";
  w.btnRunClick();
  ASSERT_FALSE(w.Ui().pnInputControls->isHidden());
  EXPECT_TRUE(offered()) << "waiting for input after some steps";
  w.btnResetClick();
  EXPECT_FALSE(offered()) << "reset";

  w.SetSourceBytes(",.");
  w.btnRunClick();
  ASSERT_FALSE(w.Ui().pnInputControls->isHidden());
  EXPECT_FALSE(offered()) << "waiting for input before any step";
  w.Ui().pnInputControls->edtEnterText->setText("a");
  w.Ui().pnInputControls->btnEnterChar->click();
  ASSERT_FALSE(w.Runner().Executing());
  EXPECT_FALSE(offered()) << "ended";

  w.SetSourceBytes("+[]");
  w.btnDebugClick();
  w.btnTraceClick();
  ASSERT_TRUE(offered());
  std::optional<bool> whileRunning;
  QTimer::singleShot(50, &w, [&] {
    whileRunning = offered();
    w.btnResetClick();
  });
  w.btnRunClick();
  ASSERT_TRUE(whileRunning.has_value());
  EXPECT_FALSE(*whileRunning) << "while a free run runs";
  EXPECT_FALSE(offered());
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
