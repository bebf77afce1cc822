// The main window under the offscreen platform: layout, menus and shortcuts, run commands, the
// input panel and the output pane.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/InputPanel.h"
#include "app/MainFrm.h"
#include "app/MemoryViewMenu.h"
#include "app/OutputPane.h"
#include "app/OutputPaneMenu.h"
#include "machine/Preparation.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/MenuCaption.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

// Drives a real main window through its handlers, menu actions and synthetic key and mouse events,
// then checks titles, status panels, selections, memory rows and output. Each test gets a new
// window whose messages, errors and file names pass through `dialogs`, so no modal box blocks a
// run. `dialogs` and `settingsDir` are handed to the window's constructor, so they must stay
// declared before `w`, which also makes them outlive it. A typical test loads a program with
// SetProgram, starts it by handler or key, and calls btnResetClick if it is left paused or
// waiting. Tests that rely on keyboard focus call ShowActive first.
class MainWindowTest : public ::testing::Test {
 protected:
  FakeDialogService dialogs;
  QTemporaryDir settingsDir;  // the settings file of each test's own
  TfrmMain w{dialogs, std::filesystem::path(settingsDir.path().toStdString())};

  // Focus changes and shortcuts work only in an active window, so tests that send keys wait here
  // first. The helper must return void because ASSERT_TRUE leaves the function with a plain
  // return.
  void ShowActive() {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  // The four panels hold, from index 0 to 3, the byte count, the instruction count, the moves and
  // the seconds; all four are empty until there is something to show.
  QString Panel(int i) const { return w.Ui().sbPanels[i]->text(); }
  void SetProgram(const std::string& bytes) { w.SetSourceBytes(bytes); }
  // Returns the pane's rows as shown, in contrast to mmOutput->Text(), which gives the bytes kept.
  // ShowPending has to come before RowCount so that the rows are up to date. Output ending in a
  // line break has an empty last row, hence a trailing '\n' in the result.
  QString Displayed() {
    w.Ui().mmOutput->ShowPending();
    QStringList rows;
    for (std::int64_t i = 0; i < w.Ui().mmOutput->RowCount(); ++i)
      rows << w.Ui().mmOutput->RowText(i);
    return rows.join('\n');
  }
};

// The window is never shown in this test, so isVisible would be false for every widget. isHidden
// still tells a panel that was hidden on purpose from one merely waiting for its window.
TEST_F(MainWindowTest, StartsWithTheDesignedLayout) {
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_EQ(w.Ui().pnRight->width(), 148);
  EXPECT_EQ(w.Ui().Pages->currentIndex(), 0);
  EXPECT_EQ(w.Ui().Pages->tabText(0), "Memory");
  EXPECT_EQ(w.Ui().Pages->tabText(1), "ASCIIs");
  EXPECT_TRUE(w.Ui().pnWarning->isHidden());
  EXPECT_TRUE(w.Ui().pnInputControls->isHidden());
  EXPECT_EQ(w.Ui().pnInputControls->height(), 29);
  EXPECT_EQ(w.Ui().pnButtons->height(), 34);
  EXPECT_EQ(w.Ui().lbMem->model()->rowCount(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Panel(i).isEmpty());
  const int widths[4] = {110, 110, 120, 150};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.Ui().sbPanels[i]->width(), widths[i]);

  // Left edge and width together fix the gaps between the buttons. Run ends at 3 + 75 = 78 and
  // Reset starts at 85, a gap of 7; the following gaps are 8, 7 and 4, the same figures the font
  // test below checks once captions may have widened the buttons.
  struct Button {
    QPushButton* button;
    const char* caption;
    int left;
    int width;
  };
  for (const Button& b :
       {Button{w.Ui().btnRun, "Run (F9)", 3, 75}, Button{w.Ui().btnReset, "Reset (F2)", 85, 86},
        Button{w.Ui().btnDebug, "Debug (F8)", 179, 75},
        Button{w.Ui().btnTrace, "Trace (F7)", 261, 76},
        Button{w.Ui().btnRunToCursor, "Run to cursor (F4)", 341, 108}}) {
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->geometry(), QRect(b.left, 4, b.width, 25)) << b.caption;
  }

  for (QWidget* control :
       {static_cast<QWidget*>(w.Ui().mmInput), static_cast<QWidget*>(w.Ui().mmOutput),
        static_cast<QWidget*>(w.Ui().lbMem)}) {
    EXPECT_EQ(control->font().family(), "Courier New") << control->objectName().toStdString();
    EXPECT_EQ(control->font().pointSize(), 8);
  }
  EXPECT_EQ(w.Ui().mmOutput->palette().color(QPalette::Base), QColor(Qt::black));
  EXPECT_EQ(w.Ui().mmOutput->palette().color(QPalette::Text), QColor(Qt::white));
  EXPECT_TRUE(w.Ui().mmOutput->isReadOnly());
  EXPECT_EQ(w.Ui().pnInputControls->edtEnterNum->maxLength(), 3);
  EXPECT_FALSE(w.Ui().pnInputControls->cbNullTerm->isChecked());
}

// The design's faces are substitutes here: every designed text must be whole, with a little air
// around button captions, in the window's own font and in a much wider one.
TEST_F(MainWindowTest, EveryDesignedTextIsWholeInTheFontsShown) {
  // Geometry is dependable only once the window has been laid out and exposed, so both steps come
  // before any measurement.
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The warning starts hidden; it has to be shown for the layout to give it a size that can be
  // measured.
  w.Ui().pnWarning->show();
  // The list copies the window's font before the loop changes it, so the first round really
  // measures the original font and the second the wide one.
  for (const QFont& font : {w.font(), QFont(QStringLiteral("DejaVu Sans"), 10)}) {
    SCOPED_TRACE(font.family().toStdString());
    w.setFont(font);
    for (QPushButton* button : {w.Ui().btnRun, w.Ui().btnReset, w.Ui().btnDebug, w.Ui().btnTrace,
                                w.Ui().btnRunToCursor}) {
      // The style computes the area inside the button's frame from this option, so it must be
      // filled from the live button first. The 4 extra pixels demanded below amount to 2 on each
      // side of the caption.
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect contents =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      EXPECT_GE(contents.width(), button->fontMetrics().horizontalAdvance(button->text()) + 4)
          << button->text().toStdString();
      EXPECT_GE(button->height(), button->fontMetrics().height());
    }
    // The buttons keep their order and their designed gaps.
    EXPECT_EQ(w.Ui().btnRun->x(), 3);
    // QRect::right() is the last pixel inside the rectangle, hence the extra - 1. With Run at 3
    // and 75 wide, right() is 77, and Reset at 85 gives 85 - 77 - 1 = 7. Only the gaps are fixed
    // here, since widths may grow with the font.
    for (auto [left, right, gap] : {std::tuple{w.Ui().btnRun, w.Ui().btnReset, 7},
                                    std::tuple{w.Ui().btnReset, w.Ui().btnDebug, 8},
                                    std::tuple{w.Ui().btnDebug, w.Ui().btnTrace, 7},
                                    std::tuple{w.Ui().btnTrace, w.Ui().btnRunToCursor, 4}})
      EXPECT_EQ(right->x() - left->geometry().right() - 1, gap) << right->text().toStdString();

    // Long sample values, one for each panel in its order. They are measured against contentsRect,
    // the space left inside the panel's frame, rather than against the full panel width.
    const char* const texts[4] = {"21474836 bytes", "4375998 instructions", "10521107970 moves",
                                  "86399.99 seconds"};
    for (int i = 0; i < 4; ++i) {
      w.Ui().sbPanels[i]->setText(QString::fromLatin1(texts[i]));
      EXPECT_GE(w.Ui().sbPanels[i]->contentsRect().width(),
                w.Ui().sbPanels[i]->fontMetrics().horizontalAdvance(w.Ui().sbPanels[i]->text()))
          << texts[i];
    }

    // The warning, at the designed width and at a narrower one.
    for (int width : {691, 560}) {
      // A narrower window wraps the label onto more lines. The events must be processed before
      // measuring, because the layout passes the new heights on through posted events; without
      // that the old sizes would be compared.
      w.resize(width, w.height());
      QApplication::processEvents();
      EXPECT_GE(w.Ui().Label1->height(), w.Ui().Label1->heightForWidth(w.Ui().Label1->width()))
          << width;
      EXPECT_GE(w.Ui().pnWarning->height(), 41);
      EXPECT_TRUE(w.Ui().pnWarning->rect().contains(w.Ui().Label1->geometry())) << width;
    }
  }
}

TEST_F(MainWindowTest, TheCharacterTableListsCodes33To125) {
  // Codes 33 to 125 make 125 - 33 + 1 = 93 rows, and the row of a code is the code minus 33: 'A'
  // is 65, so it sits in row 32. A row shows the code in hexadecimal, then in decimal, then the
  // character.
  ASSERT_EQ(w.Ui().lbAscii->count(), 93);
  EXPECT_EQ(w.Ui().lbAscii->item(0)->text(), "21 33 !");
  EXPECT_EQ(w.Ui().lbAscii->item(32)->text(), "41 65 A");
  EXPECT_EQ(w.Ui().lbAscii->item(92)->text(), "7D 125 }");
}

TEST_F(MainWindowTest, TheMenuHasEveryItemWithItsCaptionAndShortcut) {
  // Captions are listed without their Alt-key mark: the action whose text is "Save &as" is
  // expected here as "Save as". The marks have a test of their own below.
  struct Item {
    QAction* action;
    const char* caption;
    QKeySequence shortcut;
  };
  // An empty shortcut is an expectation too: such an item must have no key sequence at all, so
  // giving it one in the window means changing this table.
  const Item items[] = {
      {w.Actions().New1, "New", QKeySequence("Ctrl+N")},
      {w.Actions().Open1, "Open", QKeySequence("Ctrl+O")},
      {w.Actions().Save1, "Save", QKeySequence("Ctrl+S")},
      {w.Actions().Saveas1, "Save as", {}},
      {w.Actions().Exit1, "Exit", {}},
      {w.Actions().Undo1, "Undo", QKeySequence("Ctrl+Z")},
      {w.Actions().Selectall1, "Select all", QKeySequence("Ctrl+A")},
      {w.Actions().Preferences1, "Preferences", QKeySequence("Ctrl+P")},
      {w.Actions().Source1, "Source", {}},
      {w.Actions().Output1, "Output", {}},
      {w.Actions().Memory1, "Memory", {}},
      {w.Actions().Run2, "Run", QKeySequence("F9")},
      {w.Actions().Reset1, "Reset", QKeySequence("F2")},
      {w.Actions().Debug1, "Debug", QKeySequence("F8")},
      {w.Actions().race1, "Trace", QKeySequence("F7")},
      {w.Actions().Runtocursor1, "Run to cursor", QKeySequence("F4")},
      {w.Actions().Compile2, "Compile", {}},
      {w.Actions().Compileandrun1, "Compile and run executable", QKeySequence("Ctrl+F9")},
      {w.Actions().Deleteallnonbfchars1, "Delete all non-BF chars", {}},
      {w.Actions().GeneraterandomBFcode1, "Generate random BF code", QKeySequence("F3")},
      {w.Actions().C1, "C", {}},
      {w.Actions().Perl1, "Perl", {}},
      {w.Actions().Pascal1, "Pascal", {}},
      {w.Actions().Delphi1, "Delphi", {}},
      {w.Actions().Codewithmyinstructions1, "Code with my instructions", {}},
      {w.Actions().Brainfuck1, "...Brainfuck", {}},
      {w.Actions().Author1, "...author", {}},
  };
  for (const Item& i : items) {
    EXPECT_EQ(Caption(i.action), i.caption);
    EXPECT_EQ(i.action->shortcut(), i.shortcut) << i.caption;
  }
  EXPECT_EQ(w.Actions().Delphi1->data().toInt(), 1);

  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << Caption(a);
  EXPECT_EQ(menus,
            QStringList({"File", "Edit", "Options", "Run", "Compile", "Extras", "About..."}));

  // The menu is looked up by its object name, so renaming the object breaks this test even if the
  // caption stays. The entries after the first three are credit lines, which must be there but
  // must not be selectable.
  QMenu* compile = w.findChild<QMenu*>("Compile1");
  ASSERT_NE(compile, nullptr);
  const auto credits = compile->actions().mid(3);
  ASSERT_EQ(credits.size(), 3);
  EXPECT_EQ(credits[0]->text(), "Using Brainfucked compiler");
  for (QAction* credit : credits) EXPECT_FALSE(credit->isEnabled());

  // Separators are written as "-", so one comparison covers the captions, their order and their
  // grouping. The first entry serves as a heading and is therefore disabled.
  QStringList popup;
  for (QAction* a : w.OutputMenu().pmOutput->actions())
    popup << (a->isSeparator() ? "-" : Caption(a));
  EXPECT_EQ(popup, QStringList({"Output options", "-", "Copy all", "Save to file", "Clear", "-",
                                "Change font"}));
  EXPECT_FALSE(w.OutputMenu().pmOutput->actions().front()->isEnabled());
}

// Every menu of the bar and every item that can be chosen has an Alt key of its own within its
// menu.
TEST_F(MainWindowTest, MenusAndTheirItemsHaveDistinctAltKeys) {
  // Collects the letter after '&' from each entry and reports one that is already taken within the
  // same list. Letters are lowered first, so "&Save" and "&select" would clash. Separators and
  // disabled entries are skipped because no key can choose them.
  const auto altKeys = [](const QList<QAction*>& actions, const QString& where) {
    QString keys;
    for (const QAction* a : actions) {
      if (a->isSeparator() || !a->isEnabled()) continue;
      const QString text = a->text();
      const qsizetype at = text.indexOf(QLatin1Char('&'));
      EXPECT_TRUE(at >= 0 && at + 1 < text.size() && text.count(QLatin1Char('&')) == 1)
          << where.toStdString() << ": " << text.toStdString();
      // EXPECT_TRUE records a failure but carries on, so this check is needed to keep text[at + 1]
      // from reading past the end when the mark is absent or is the last character.
      if (at < 0 || at + 1 >= text.size()) continue;
      const QChar key = text[at + 1].toLower();
      EXPECT_FALSE(keys.contains(key)) << where.toStdString() << ": " << text.toStdString();
      keys += key;
    }
  };
  altKeys(w.menuBar()->actions(), "menu bar");
  // findChildren searches recursively, so submenus are covered as well as the menus directly on
  // the bar. The two context menus are not part of the bar and are added by hand.
  QList<QMenu*> menus = w.menuBar()->findChildren<QMenu*>();
  menus << w.OutputMenu().pmOutput << w.MemoryMenu().pmMemory;
  for (QMenu* menu : menus) altKeys(menu->actions(), menu->objectName());
  EXPECT_EQ(w.menuBar()->actions().front()->text(), "&File");
  EXPECT_EQ(w.Actions().Saveas1->text(), "Save &as");
}

// Alt with a letter opens a menu or does nothing; it never types into the editor or the input
// panel.
TEST_F(MainWindowTest, AnAltKeyNeverTypesText) {
  ShowActive();
  SetProgram("+.");
  // Cleared after loading, so that the flag checked at the end reflects the key presses alone.
  w.Document().Modified = false;
  w.Ui().pnInputControls->show();
  for (QWidget* focus : {static_cast<QWidget*>(w.Ui().mmInput),
                         static_cast<QWidget*>(w.Ui().pnInputControls->edtEnterText),
                         static_cast<QWidget*>(w.Ui().pnInputControls->edtEnterNum)}) {
    focus->setFocus();
    // Each key is tried with Alt and with Alt+Shift. 'f' is the key of the File menu, so an open
    // popup must be closed before the next press, or it would take that key itself. Closing it may
    // leave the focus elsewhere, which is why the focus is set again at the end of each round.
    for (const char key : {'f', 'q', 'x', '1'}) {
      QTest::keyClick(focus, key, Qt::AltModifier);
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      QTest::keyClick(focus, key, Qt::AltModifier | Qt::ShiftModifier);
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      focus->setFocus();
    }
  }
  EXPECT_EQ(w.SourceBytes(), "+.");
  EXPECT_FALSE(w.Document().Modified);
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterText->text().isEmpty());
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterNum->text().isEmpty());
  // Without Alt the same keys type as usual.
  w.Ui().mmInput->setFocus();
  // The letter lands in front of "+.", as loading a program leaves the caret at the start. This
  // also proves that the presses above failed because of Alt, not because the editor was deaf to
  // keys.
  QTest::keyClick(w.Ui().mmInput, 'q');
  EXPECT_EQ(w.SourceBytes(), "q+.");
}

// The ▲ button's menu opens upwards, above the button, leaving the pane visible.
TEST_F(MainWindowTest, TheOutputMenuOpensAboveItsButton) {
  ShowActive();
  // The click returns with the menu still open, so its position can be read straight away; a menu
  // run in a blocking way would hold the test here.
  QTest::mouseClick(w.Ui().btnOutputMenu, Qt::LeftButton);
  ASSERT_TRUE(w.OutputMenu().pmOutput->isVisible());
  const QPoint button = w.Ui().btnOutputMenu->mapToGlobal(QPoint(0, 0));
  // The menu's last pixel row must lie between 2 pixels above the button's top edge and the edge
  // itself: it touches the button without covering it.
  EXPECT_LE(w.OutputMenu().pmOutput->geometry().bottom(), button.y());
  EXPECT_GE(w.OutputMenu().pmOutput->geometry().bottom(), button.y() - 2);
  w.OutputMenu().pmOutput->hide();
}

TEST_F(MainWindowTest, ShortcutsReachTheirCommandsFromTheEditorAndTheInputPanel) {
  ShowActive();
  // Ctrl+Z and Ctrl+A are also editing keys of a line edit, so sending them from the input panel
  // checks that the window's commands win over the field's own handling.
  const std::pair<QAction*, QKeyCombination> keys[] = {
      {w.Actions().GeneraterandomBFcode1, Qt::Key_F3},
      {w.Actions().Compileandrun1, Qt::CTRL | Qt::Key_F9},
      {w.Actions().New1, Qt::CTRL | Qt::Key_N},
      {w.Actions().Open1, Qt::CTRL | Qt::Key_O},
      {w.Actions().Save1, Qt::CTRL | Qt::Key_S},
      {w.Actions().Undo1, Qt::CTRL | Qt::Key_Z},
      {w.Actions().Selectall1, Qt::CTRL | Qt::Key_A},
      {w.Actions().Preferences1, Qt::CTRL | Qt::Key_P},
      {w.Actions().Reset1, Qt::Key_F2},
      {w.Actions().Debug1, Qt::Key_F8},
      {w.Actions().race1, Qt::Key_F7},
      {w.Actions().Runtocursor1, Qt::Key_F4},
      {w.Actions().Run2, Qt::Key_F9},
  };
  // Only whether each shortcut reaches its item matters here; the commands themselves would
  // open modal dialogs.
  for (const auto& [action, key] : keys) action->disconnect(&w);
  for (QWidget* focus : {static_cast<QWidget*>(w.Ui().mmInput),
                         static_cast<QWidget*>(w.Ui().pnInputControls->edtEnterNum)}) {
    // A hidden field cannot take the focus, so the panel is shown just before its turn; the
    // editor's turn runs with the panel still hidden.
    if (focus == w.Ui().pnInputControls->edtEnterNum) w.Ui().pnInputControls->show();
    focus->setFocus();
    for (const auto& [action, key] : keys) {
      // A new spy for each key keeps the counts apart. Exactly one signal is required: zero means
      // the key was swallowed or ambiguous, two that it was handled twice.
      QSignalSpy spy(action, &QAction::triggered);
      QTest::keyClick(focus, key.key(), key.keyboardModifiers());
      EXPECT_EQ(spy.count(), 1) << action->text().toStdString() << " from "
                                << focus->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, TraceHighlightsTheNextInstructionAcrossLineBreaks) {
  // Each line break counts as two bytes here: three instructions and three breaks give 3 + 3 * 2 =
  // 9.
  SetProgram("+\r\n\r\n>+\r\n");
  EXPECT_EQ(Panel(0), "9 bytes");
  EXPECT_EQ(Panel(1), "3 instructions");
  // The first Trace only enters debugging and highlights the first instruction without executing
  // it. Each later Trace executes the highlighted instruction and moves on, so after three clicks
  // two instructions have run.
  w.btnTraceClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), "+");
  EXPECT_TRUE(w.Ui().mmInput->IsReadOnly());
  w.btnTraceClick();
  // The editor counts a line break as one position while the program has two bytes for it: '>' is
  // at position 3 in the editor but at byte 5 of the source.
  EXPECT_EQ(SelectionStart(*w.Ui().mmInput), 3);  // the '>' on the third line
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), ">");
  w.btnTraceClick();
  // The list has one row for each cell while a program is being debugged and none once the run is
  // over. A row shows the cell number in hexadecimal, then its value in hexadecimal and in
  // decimal.
  EXPECT_EQ(w.Ui().lbMem->model()->rowCount(), 32768);
  EXPECT_EQ(w.Ui().lbMem->currentIndex().row(), 1);
  EXPECT_EQ(w.Ui().lbMem->model()->index(0, 0).data().toString(), "0000 01 1");
  EXPECT_EQ(Panel(2), "2 moves");
  w.btnTraceClick();  // the last instruction ends the run
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_EQ(w.Ui().lbMem->model()->rowCount(), 0);
  EXPECT_FALSE(w.Ui().mmInput->IsReadOnly());
  EXPECT_TRUE(SelectedText(*w.Ui().mmInput).isEmpty());
}

TEST_F(MainWindowTest, RunToCursorMapsTheCaretAcrossLineBreaks) {
  SetProgram("+\r\n>>\r\n+<.");
  // Editor position 6 stands for byte 8, as each of the two breaks before it counts once here and
  // twice in the program. Without that conversion the run would stop at the wrong instruction.
  SetCaret(*w.Ui().mmInput, 6);  // after the '+' on the third line
  w.btnRunToCursorClick();
  EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(SelectedText(*w.Ui().mmInput), "<");
  EXPECT_EQ(Panel(2), "4 moves");  // +, the run >>, and the + executed by the pause's step
  w.btnResetClick();
}

// A soft line break (Shift+Enter) is a CR LF in the program like any other break; the caret
// maps through the same positions as the highlight.
TEST_F(MainWindowTest, RunToCursorMapsTheCaretAcrossSoftLineBreaks) {
  ShowActive();
  w.Ui().mmInput->setFocus();
  QTest::keyClicks(w.Ui().mmInput, "+");
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(w.Ui().mmInput, ">>");
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(w.Ui().mmInput, "+<.");
  ASSERT_EQ(w.SourceBytes(), "+\r\n>>\r\n+<.");
  ASSERT_EQ(w.Ui().mmInput->Text().LineCount(), 3u);  // the breaks are lines of the editor
  // The first round starts from an idle window, the second from a debugging session. Both must end
  // at the same place with the same 4 moves, because entering debugging executes nothing.
  for (int paused = 0; paused < 2; ++paused) {
    SetCaret(*w.Ui().mmInput, 6);  // after the '+' on the third line
    // Trace selects the first instruction and so moves the caret; it has to be put back before the
    // run, or the run would aim at the wrong place.
    if (paused) {
      w.btnTraceClick();  // the same mapping while the editor is read-only
      SetCaret(*w.Ui().mmInput, 6);
    }
    w.btnRunToCursorClick();
    EXPECT_EQ(w.windowTitle(), "Tapewright (Debugging)");
    EXPECT_EQ(SelectedText(*w.Ui().mmInput), "<");
    EXPECT_EQ(Panel(2), "4 moves");
    w.btnResetClick();
  }
}

// While the panel is shown its Enter button is the window's default: Enter submits once,
// wherever the focus is. Each row feeds one input instruction, so a second submission would
// show "You must enter a number".
TEST_F(MainWindowTest, EnterSubmitsTheInputWhereverTheFocusIs) {
  ShowActive();
  // Six input instructions for the six targets below, each followed by an output so that every
  // submission can be seen at once.
  SetProgram(",.,.,.,.,.,.");
  w.btnRunClick();
  const std::vector<QWidget*> targets = {w.Ui().pnInputControls->cbNullTerm,
                                         w.Ui().mmInput,
                                         w.Ui().btnRun,
                                         w.Ui().lbMem,
                                         w.Ui().pnInputControls->edtEnterNum,
                                         w.Ui().pnInputControls->btnEnterChar};
  std::string expected;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    QWidget* target = targets[i];
    SCOPED_TRACE(target->objectName().toStdString());
    ASSERT_TRUE(w.Ui().pnInputControls->isVisible());
    // The text is set directly, whichever widget has the focus, so the round tests only where
    // Enter is pressed. Round 0 feeds 'a', round 1 'b', and after round 2 the output must be
    // "abc".
    w.Ui().pnInputControls->edtEnterText->setText(QString(QChar('a' + static_cast<char>(i))));
    // Clicking twice gives the box the focus and leaves it unticked again, so the submitted text
    // is not changed by the null terminator option.
    if (target == w.Ui().pnInputControls->cbNullTerm) {
      QTest::mouseClick(w.Ui().pnInputControls->cbNullTerm,
                        Qt::LeftButton);  // ticks it and takes the focus
      QTest::mouseClick(w.Ui().pnInputControls->cbNullTerm, Qt::LeftButton);
    } else {
      target->setFocus();
    }
    ASSERT_EQ(QApplication::focusWidget(), target);
    // Even rounds use the main Return key and odd ones the keypad's Enter, since Qt reports them
    // as different keys and both have to submit.
    QTest::keyClick(target, i % 2 ? Qt::Key_Enter : Qt::Key_Return);
    expected += static_cast<char>('a' + i);
    EXPECT_EQ(w.Ui().mmOutput->Text(), expected);
    EXPECT_TRUE(dialogs.messages.empty());
  }
  EXPECT_FALSE(w.Machine().Executing);
  // Without the panel, Enter in the editor is a line break again.
  w.Ui().mmInput->setFocus();
  CaretToEnd(*w.Ui().mmInput);
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Return);
  EXPECT_EQ(w.SourceBytes(), ",.,.,.,.,.,.\r\n");
}

// When the panel closes with the focus in it, the focus goes back to the editor.
TEST_F(MainWindowTest, TheEditorGetsTheFocusBackWhenThePanelCloses) {
  ShowActive();
  SetProgram(",.,.");
  w.btnRunClick();
  // Starting a run that needs input moves the focus into the text field, which is the precondition
  // for checking where it goes afterwards.
  ASSERT_TRUE(w.Ui().pnInputControls->edtEnterText->hasFocus());
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterText, "x");
  QTest::keyClick(w.Ui().pnInputControls->edtEnterText, Qt::Key_Return);
  ASSERT_TRUE(w.Ui().pnInputControls->isVisible());  // the second input instruction waits
  w.Ui().pnInputControls->cbNullTerm->setFocus();
  QTest::keyClick(w.Ui().pnInputControls->cbNullTerm, Qt::Key_F2);  // Reset from the panel
  EXPECT_FALSE(w.Machine().Executing);
  EXPECT_EQ(QApplication::focusWidget(), w.Ui().mmInput);

  w.btnRunClick();
  // Characters beyond the first are kept for later input instructions: 'y' goes to the first and
  // 'z' to the second. The program then ends and the panel closes without asking again.
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterText, "yz");  // feeds both input instructions
  QTest::keyClick(w.Ui().pnInputControls->edtEnterText, Qt::Key_Return);
  EXPECT_FALSE(w.Machine().Executing);
  EXPECT_EQ(w.Ui().mmOutput->Text(), "yz");
  EXPECT_EQ(QApplication::focusWidget(), w.Ui().mmInput);

  // A focus outside the panel stays where it is.
  w.btnRunClick();
  w.Ui().btnReset->setFocus();
  w.btnResetClick();
  EXPECT_EQ(QApplication::focusWidget(), w.Ui().btnReset);
}

TEST_F(MainWindowTest, TheInputPanelRoundTrip) {
  ShowActive();
  SetProgram(">,.,.");
  // The handler returns while the program still waits for input, so the test can act as the user;
  // the title stays "(Running)" until the program ends.
  w.btnRunClick();
  ASSERT_TRUE(w.Ui().pnInputControls->isVisible());
  EXPECT_EQ(w.windowTitle(), "Tapewright (Running)");
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterText->hasFocus());

  // Typing into one field empties the other.
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterNum, "65");
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterText, "x");
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterNum->text().isEmpty());
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterNum, "6");
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterText->text().isEmpty());
  // Both fields are now empty, which makes the next Enter a submission with nothing in it. It must
  // show the message and leave the panel open with the program still waiting.
  w.Ui().pnInputControls->edtEnterNum->clear();

  QTest::keyClick(w.Ui().pnInputControls->edtEnterNum, Qt::Key_Return);  // nothing entered
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"You must enter a number"});
  EXPECT_TRUE(w.Ui().pnInputControls->isVisible());

  // One submission serves both input instructions, so the panel closes after a single Enter. The
  // field is emptied too, ready for the next run.
  QTest::keyClicks(w.Ui().pnInputControls->edtEnterText, "hi");
  QTest::keyClick(w.Ui().pnInputControls->edtEnterText, Qt::Key_Return);
  EXPECT_FALSE(w.Ui().pnInputControls->isVisible());
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_EQ(w.Ui().mmOutput->Text(), "hi");
  EXPECT_TRUE(w.Ui().pnInputControls->edtEnterText->text().isEmpty());
}

// A program that prints the given bytes, one cell reused.
std::string Printing(const std::string& bytes) {
  std::string program;
  // "[-]" brings the cell to zero first, so each byte is built from scratch: '!' becomes 33 pluses
  // and a zero byte none. The cast to unsigned char matters for bytes from 0x80 up, which could be
  // negative as char and turn into a huge repeat count.
  for (char b : bytes) program += "[-]" + std::string(static_cast<unsigned char>(b), '+') + ".";
  return program;
}

TEST_F(MainWindowTest, OutputKeepsEveryByteAndNormalisesLineBreaks) {
  // The lengths are given explicitly because the text holds a zero byte, at which a plain literal
  // would be cut off. A lone CR and a lone LF each become CR LF, while an existing CR LF stays as
  // it is, so 8 bytes grow to 10.
  SetProgram(Printing(std::string("a\rb\n\0c\r\n", 8)));
  w.btnRunClick();
  EXPECT_EQ(w.Ui().mmOutput->Text(), std::string("a\r\nb\r\n\0c\r\n", 10));
  // The kept text has the real zero byte, but the row shows the visible symbol U+2400 in its
  // place.
  EXPECT_EQ(Displayed(), QString("a\nb\n") + QChar(0x2400) + "c\n");
}

// The program sets cell 0 to 65, the code of 'A', and cell 1 to 30, then nests two loops of 10
// inside the loop over cell 1: 30 * 10 * 10 = 3000 prints of cell 0.
TEST_F(MainWindowTest, LongOutputIsShownInBoundedLines) {
  // 3000 characters without a line break.
  SetProgram(std::string(65, '+') + ">" + std::string(30, '+') +
             "[>++++++++++[>++++++++++[<<<.>>>-]<-]<-]");
  w.btnRunClick();
  EXPECT_EQ(w.Ui().mmOutput->Text(), std::string(3000, 'A'));
  const int columns = w.Ui().mmOutput->Columns();
  const QStringList lines = Displayed().split('\n');
  // The division rounds up: with 80 columns, for example, (3000 + 79) / 80 = 38 rows, the last one
  // only half full. An exact multiple must not add an empty row.
  EXPECT_EQ(lines.size(), (3000 + columns - 1) / columns);
  for (const QString& line : lines) EXPECT_LE(line.size(), columns);
  EXPECT_EQ(lines.join(""), QString(3000, 'A'));
}

TEST_F(MainWindowTest, AnEndlessLoopStaysResponsiveAndResetStopsIt) {
  ShowActive();
  SetProgram("+[]");
  QString movesAfterTicks;
  // The timer has to be set before the run, as btnRunClick does not return while the loop is
  // running. It can fire only if the run keeps handling events, which is the very thing under
  // test; otherwise the call below would never come back.
  QTimer::singleShot(2300, &w, [&] {
    movesAfterTicks = Panel(2);
    QTest::keyClick(w.Ui().mmInput, Qt::Key_F2);
  });
  w.btnRunClick();  // returns once Reset has stopped the run
  EXPECT_TRUE(movesAfterTicks.endsWith(" moves"));
  EXPECT_GT(movesAfterTicks.split(' ').front().toLongLong(), 1000);
  EXPECT_EQ(w.windowTitle(), "Tapewright");
  EXPECT_FALSE(w.Machine().Executing);
  EXPECT_TRUE(Panel(3).endsWith(" seconds"));
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileExecuting) {
  SetProgram(",");
  // The program stops at its ',' and waits, so the handler returns while the machine still counts
  // as executing. That state makes close() return false and leaves the window open.
  w.btnRunClick();
  EXPECT_FALSE(w.close());
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Cannot exit while BF is executing."});
  w.btnResetClick();
}

void Type(QWidget* target, const QString& text) {
  // Carries the text without naming a known key, so characters that no key constant covers can be
  // sent as well. sendEvent delivers at once, so the caller can check the result on its next line.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
}

TEST_F(MainWindowTest, CharactersOutsideTheCodePageAreRefused) {
  ShowActive();
  w.Ui().mmInput->setFocus();
  Type(w.Ui().mmInput, "+");
  Type(w.Ui().mmInput, QString::fromUtf8("\u0142"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages.front().contains(QString::fromUtf8("\u0142")));
  // Being outside Latin-1 is not enough to be refused: this character has a place in the code page
  // and is stored as the single byte 0x80, with no further message.
  Type(w.Ui().mmInput, QString::fromUtf8("\u20ac"));  // the euro sign has a byte
  EXPECT_EQ(w.SourceBytes(), "+\x80");

  // A paste holding one such character is refused whole.
  QApplication::clipboard()->setText(QString::fromUtf8("++\u4e00++"));
  w.Ui().mmInput->Paste();
  EXPECT_EQ(w.SourceBytes(), "+\x80");
  EXPECT_EQ(dialogs.messages.size(), 2u);
  // The clipboard has a bare LF, which the paste turns into the CR LF used for every break in the
  // program.
  QApplication::clipboard()->setText("-\n-");
  w.Ui().mmInput->Paste();
  EXPECT_EQ(w.SourceBytes(), "+\x80-\r\n-");
}

// The counts in the status bar follow every kind of edit without reading the whole text again.
TEST_F(MainWindowTest, TheCountsFollowEveryEdit) {
  ShowActive();
  SetProgram("+x[\r\n-]");
  EditView& editor = *w.Ui().mmInput;
  editor.setFocus();
  // Counts the whole text afresh and compares that with the panels, so a count that drifts during
  // an edit is caught at that step. For the text as opened it expects 7 bytes and 4 instructions:
  // the 'x' and the break add bytes only.
  auto expectCounts = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::string text = w.SourceBytes();
    EXPECT_EQ(Panel(0), QString::fromStdString(std::to_string(text.size()) + " bytes"));
    EXPECT_EQ(Panel(1),
              QString::fromStdString(std::to_string(CountInstructions(text, DefaultInstructions)) +
                                     " instructions"));
  };
  expectCounts("opened");
  CaretToEnd(editor);
  QTest::keyClicks(&editor, "<a.");
  expectCounts("typed");
  QTest::keyClick(&editor, Qt::Key_Backspace);
  expectCounts("erased");
  // From position 1, Shift+End stops before the line break. Deleting "x[" takes the text from 9
  // bytes and 5 instructions to 7 and 4, so one edit changes the two counts by different amounts.
  SetCaret(editor, 1);
  QTest::keyClick(&editor, Qt::Key_End, Qt::ShiftModifier);  // "x[" selected
  QTest::keyClick(&editor, Qt::Key_Delete);
  expectCounts("selection deleted");
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  expectCounts("undone");
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  expectCounts("redone");
  // Replaces everything in one edit, so the old counts must be taken off in full as the new ones
  // are added: ",,b", a break and "]" make 6 bytes and 3 instructions.
  editor.SelectAll();
  QApplication::clipboard()->setText(",,b\n]");
  editor.Paste();
  expectCounts("pasted over everything");
}

TEST_F(MainWindowTest, UndoIsOneLevelAndASecondUndoRestores) {
  ShowActive();
  w.Ui().mmInput->setFocus();
  QTest::keyClicks(w.Ui().mmInput, "+");
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Return);
  QTest::keyClicks(w.Ui().mmInput, "-");
  const std::string typed = w.SourceBytes();
  // Undo swaps the current text with the one remembered, so repeated presses go back and forth
  // between two states. How much the first press takes back is left open; only that something
  // changed is required.
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Z, Qt::ControlModifier);
  const std::string undone = w.SourceBytes();
  EXPECT_NE(undone, typed);
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.SourceBytes(), typed);
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.SourceBytes(), undone);

  w.SetSourceBytes(",");
  w.btnRunClick();  // waits for input: the editor is read-only
  QTest::keyClick(w.Ui().mmInput, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.SourceBytes(), ",");
  w.btnResetClick();
}

// CR and LF are left out of the set because the editor treats them as line breaks, not as ordinary
// characters. The other 254 values, zero included, appear on both sides of a real break.
TEST_F(MainWindowTest, EveryByteSurvivesTheEditor) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  SetProgram(all + "\r\n" + all);
  EXPECT_EQ(w.SourceBytes(), all + "\r\n" + all);
}

TEST_F(MainWindowTest, TheOutputMenuCopiesSavesAndClears) {
  SetProgram(Printing("!.\r\n"));
  w.btnRunClick();
  const std::string expected = "!.\r\n";
  ASSERT_EQ(w.Ui().mmOutput->Text(), expected);

  w.OutputMenu().Copyall1Click();
  EXPECT_EQ(QApplication::clipboard()->text(), QString("!.\r\n"));

  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  // The file name is queued before the command runs, because the save command asks for it through
  // the dialog service; each save below needs an entry of its own.
  dialogs.saveFileNames.push_back(path);
  w.OutputMenu().Savetofile1Click();
  ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
  EXPECT_EQ(dialogs.saveDialogs[0].filter, "BF files (*.b)|*.b");
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), expected);

  // A write that fails (here a folder stands where the file should be) is reported.
  ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
  dialogs.saveFileNames.push_back(dir.filePath("taken"));
  w.OutputMenu().Savetofile1Click();
  EXPECT_EQ(dialogs.errors.size(), 1u);

  w.OutputMenu().Clear1Click();
  EXPECT_TRUE(w.Ui().mmOutput->Text().empty());
  // The same path is used again on purpose: the file still holds the earlier output, so an empty
  // result proves that saving replaces the old contents.
  dialogs.saveFileNames.push_back(path);
  w.OutputMenu().Savetofile1Click();  // an empty pane writes an empty file
  // The file is still open from the first check and read to its end; reopening it starts again at
  // the beginning of what was just written.
  saved.close();
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().isEmpty());
}

TEST_F(MainWindowTest, MemoryRowsStay14PixelsAndTheLastCellCanBeCurrent) {
  // A font this large would give taller rows if the height followed the font, so the check for 14
  // pixels shows that it is fixed.
  w.Ui().lbMem->setFont(QFont("Courier New", 24));
  // The first Trace only enters debugging; the second executes '<', which moves from cell 0 to
  // cell 32767, 7FFF in hexadecimal. The '+' has not run yet, so that cell still shows 0.
  SetProgram("<+");
  w.btnTraceClick();
  w.btnTraceClick();  // left from cell 0 wraps to the last cell
  EXPECT_EQ(w.Ui().lbMem->sizeHintForRow(0), 14);
  EXPECT_EQ(w.Ui().lbMem->currentIndex().row(), 32767);
  EXPECT_EQ(w.Ui().lbMem->model()->index(32767, 0).data().toString(), "7FFF 00 0");
  w.btnResetClick();
  EXPECT_EQ(w.Ui().lbMem->model()->rowCount(), 0);
}

// What the list receives from a double-click: press, release, double-click, release.
void DoubleClick(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    // The last button argument is the set still held down after the event, so it is empty for a
    // release and holds the left button for the two presses.
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(target, &event);
  }
}

// A double-click anywhere in the list, rows or none, shows the placeholder once; with Alt held
// both of its presses count as greeting presses.
TEST_F(MainWindowTest, DoubleClicksOnTheMemoryView) {
  ShowActive();
  // Mouse events of a scrolling list arrive at its viewport, not at the list itself, so that is
  // where they have to be sent.
  QWidget* viewport = w.Ui().lbMem->viewport();
  DoubleClick(viewport, QPoint(20, 20), Qt::NoModifier);  // no rows at all
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Modify memory value window soon..."});

  // One Trace is enough to fill the list, and a point 5 pixels down falls within the first
  // 14-pixel row.
  SetProgram("+>+");
  w.btnTraceClick();
  dialogs.messages.clear();
  DoubleClick(viewport, QPoint(20, 5), Qt::NoModifier);  // on the first row
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Modify memory value window soon..."});
  w.btnResetClick();

  dialogs.messages.clear();
  // The order matters: the first press gives greeting one, the double-click then shows the
  // placeholder, and its own press gives greeting two.
  DoubleClick(viewport, QPoint(20, 20), Qt::AltModifier);
  EXPECT_EQ(dialogs.messages,
            (std::vector<QString>{"Greetings from author! :)", "Modify memory value window soon...",
                                  "What do you want more ?"}));
  EXPECT_EQ(w.MemoryMenu().GreetingCount, 2u);
}

TEST_F(MainWindowTest, MemoryViewMessagesAndTheGreetingSequence) {
  w.MemoryMenu().lbMemDblClick();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Modify memory value window soon..."});
  dialogs.messages.clear();
  w.MemoryMenu().lbMemMouseDown(Qt::NoModifier);
  EXPECT_TRUE(dialogs.messages.empty());
  // Seven presses go past the end of the sequence. The fifth brings the closing message, and from
  // the sixth on the same homepage text repeats; the two opened addresses match presses six and
  // seven. The count keeps rising instead of stopping at the last message.
  for (int i = 0; i < 7; ++i) w.MemoryMenu().lbMemMouseDown(Qt::AltModifier);
  ASSERT_EQ(dialogs.messages.size(), 7u);
  EXPECT_EQ(dialogs.messages[0], "Greetings from author! :)");
  EXPECT_EQ(dialogs.messages[4], "That's all, sorry...");
  EXPECT_EQ(dialogs.messages[5], "Yes! I know! You want to see my homepage! Guess I ? ;)");
  EXPECT_EQ(dialogs.messages[6], dialogs.messages[5]);
  EXPECT_EQ(dialogs.openedUrls.size(), 2u);
  EXPECT_EQ(w.MemoryMenu().GreetingCount, 7u);
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
