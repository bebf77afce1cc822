// The main window's parts on their own: the input panel, the menu table and the run view under
// run control, each in a bare window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/EditorAdapter.h"
#include "app/InputPanel.h"
#include "app/MainActions.h"
#include "app/MainWindowUi.h"
#include "app/MemoryView.h"
#include "app/OutputPane.h"
#include "app/WindowRunView.h"
#include "runcontrol/RunControl.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

// The input panel in a window of its own, recording what it submits.
class InputPanelTest : public ::testing::Test {
 protected:
  // The window owns both children and deletes them. The panel is shown last, once the window is
  // active, because a widget reports focus only in an active window and the tests start from a
  // focused text field.
  void SetUp() override {
    window.resize(500, 60);
    panel = new InputPanel(&window);
    other = new QPlainTextEdit(&window);
    panel->SetDialogs(dialogs);
    // Makes Enter in this editor submit the panel's entry while the panel is shown. The editor
    // stands for any widget elsewhere in the window.
    panel->SubmitOnEnterIn(other);
    QObject::connect(panel, &InputPanel::Submitted,
                     [this](const InputEntry& e) { entries.push_back(e); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    panel->ShowPanel(true);
  }

  // Declared before the window so that it is destroyed after it: the panel, which goes with the
  // window, has been handed this service.
  FakeDialogService dialogs;
  QWidget window;
  InputPanel* panel = nullptr;
  QPlainTextEdit* other = nullptr;
  // Grows by one for each Submitted signal, so an unchanged size proves that an entry was refused.
  std::vector<InputEntry> entries;
};

// Four entries by four ways: Return in the text field, Enter in the value field, the button, and
// Return in another widget. The last two are both "x", which shows that submitting leaves the
// typed text in place.
TEST_F(InputPanelTest, SubmitsTheTextOrTheValueTypedLast) {
  EXPECT_TRUE(panel->edtEnterText->hasFocus());
  QTest::keyClicks(panel->edtEnterText, "Hi");
  QTest::keyClick(panel->edtEnterText, Qt::Key_Return);
  QTest::keyClicks(panel->edtEnterNum, "$41");
  EXPECT_TRUE(panel->edtEnterText->text().isEmpty()) << "typing a value empties the text";
  // The tick is not used up by an entry: it is set once here, and the three entries from here on
  // are all expected to carry it.
  QTest::mouseClick(panel->cbNullTerm, Qt::LeftButton);
  // Key_Enter is the keypad's key and Key_Return the main one; Qt tells them apart, so both are
  // tried.
  QTest::keyClick(panel->edtEnterNum, Qt::Key_Enter);
  QTest::keyClicks(panel->edtEnterText, "x");
  EXPECT_TRUE(panel->edtEnterNum->text().isEmpty()) << "typing a text empties the value";
  QTest::mouseClick(panel->btnEnterChar, Qt::LeftButton);
  // Enter elsewhere in the window submits too, and the widget there does not get it.
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_TRUE(other->toPlainText().isEmpty());

  // Must stop the test on a mismatch: the loop below runs over entries and indexes expected, which
  // has just four rows.
  ASSERT_EQ(entries.size(), 4u);
  const struct {
    const char* text;
    const char* number;
    bool nullTerminated;
  } expected[] = {{"Hi", "", false}, {"", "$41", true}, {"x", "", true}, {"x", "", true}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].text, expected[i].text);
    EXPECT_EQ(entries[i].number, expected[i].number);
    EXPECT_EQ(entries[i].nullTerminated, expected[i].nullTerminated);
  }
}

TEST_F(InputPanelTest, TakesEightBitTextOnlyAndNothingWhileHidden) {
  // The euro sign is U+20AC but byte 80 in the code page, so a plain Latin-1 conversion would fail
  // here, although it would pass for the e acute, which is E9 in both.
  panel->edtEnterText->setText(QStringLiteral("\u00e9\u20ac"));  // both in the code page
  panel->btnEnterCharClick();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "\xe9\x80");

  // A character with no byte in the code page refuses the whole entry: one message, and the count
  // of entries stays at 1.
  panel->edtEnterText->setText(QStringLiteral("\u4e2d"));
  panel->btnEnterCharClick();
  EXPECT_EQ(entries.size(), 1u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("8-bit"));

  panel->cbNullTerm->setChecked(true);
  // The result tells the caller that the focus was inside the panel, and so has to be given to
  // another widget.
  EXPECT_TRUE(panel->ShowPanel(false)) << "the focus was in the panel";
  EXPECT_TRUE(panel->isHidden());
  // The refused character was still in the field before the hide, so an empty field here is the
  // work of ShowPanel(false). The tick, in contrast, outlasts it.
  EXPECT_TRUE(panel->edtEnterText->text().isEmpty());
  EXPECT_TRUE(panel->cbNullTerm->isChecked());
  // QAbstractButton::click() also works on a hidden button, so hiding the widget is not by itself
  // enough to stop an entry.
  panel->btnEnterChar->click();
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(other->toPlainText(), "\n") << "Enter reaches the widget while the panel is hidden";
}

// Without Alt both characters would be ordinary input for their fields, so it is the modifier
// alone that keeps them out.
TEST_F(InputPanelTest, AnAltKeyTypesNothingInTheFields) {
  QTest::keyClick(panel->edtEnterText, 'a', Qt::AltModifier);
  QTest::keyClick(panel->edtEnterNum, '5', Qt::AltModifier);
  EXPECT_TRUE(panel->edtEnterText->text().isEmpty());
  EXPECT_TRUE(panel->edtEnterNum->text().isEmpty());
}

// Records which command each menu item calls.
class RecordingCommands final : public MainCommands {
 public:
  QString called;
  // Starts at -1 to differ from 0 and 1, the values the Pascal and Delphi items carry.
  int tag = -1;
// The recorded name is made from the method's own name, so the two cannot drift apart, and
// override stops a name that MainCommands does not have from compiling.
#define TW_RECORD(name)             \
  void name() override {            \
    called = QStringLiteral(#name); \
  }
  TW_RECORD(New1Click)
  TW_RECORD(Open1Click)
  TW_RECORD(Save1Click)
  TW_RECORD(Saveas1Click)
  TW_RECORD(Exit1Click)
  TW_RECORD(Undo1Click)
  TW_RECORD(Selectall1Click)
  TW_RECORD(Preferences1Click)
  TW_RECORD(Source1Click)
  TW_RECORD(Output1Click)
  TW_RECORD(Memory1Click)
  TW_RECORD(btnRunClick)
  TW_RECORD(btnResetClick)
  TW_RECORD(btnDebugClick)
  TW_RECORD(btnTraceClick)
  TW_RECORD(btnRunToCursorClick)
  TW_RECORD(Togglebreakpoint1Click)
  TW_RECORD(Clearallbreakpoints1Click)
  TW_RECORD(Stepover1Click)
  TW_RECORD(Stepback1Click)
  TW_RECORD(Runback1Click)
  TW_RECORD(Profile1Click)
  TW_RECORD(Profileloops1Click)
  TW_RECORD(Compile2Click)
  TW_RECORD(Compileandrun1Click)
  TW_RECORD(Deleteallnonbfchars1Click)
  TW_RECORD(btnRandClick)
  TW_RECORD(C1Click)
  TW_RECORD(Perl1Click)
  TW_RECORD(Codewithmyinstructions1Click)
  TW_RECORD(Brainfuck1Click)
  TW_RECORD(Author1Click)
#undef TW_RECORD
  void Pascal1Click(QAction* sender) override {
    // Written out because this command takes its sender: two menu items share it, and only the
    // action's data tells them apart.
    called = QStringLiteral("Pascal1Click");
    tag = sender->data().toInt();
  }
};

// The menu as designed: every menu and item in order, with its caption, key and command.
TEST(MainActionsTest, EveryItemHasItsCaptionKeyAndCommand) {
  QMainWindow window;
  RecordingCommands commands;
  MainActions actions(window, commands);
  EXPECT_EQ(window.menuBar()->objectName(), "mmMenu");

  struct Item {
    // For example "Options1/Fonts1/Source1" is the item Source1 in the submenu Fonts1 of the menu
    // Options1. The part after the last slash is also the name the action is looked up by.
    const char* path;  // menu object names, then the item's
    // An empty caption marks a separator, for which the key and command are not checked.
    const char* caption;
    const char* key;
    const char* command;  // empty: a separator or a disabled credit
  };
  // The order counts: the paths are compared as a list with a walk of the real menus, so a new
  // item needs its row at the place where it appears.
  const Item items[] = {
      {"File1/New1", "&New", "Ctrl+N", "New1Click"},
      {"File1/Open1", "&Open", "Ctrl+O", "Open1Click"},
      {"File1/N2", "", "", ""},
      {"File1/Save1", "&Save", "Ctrl+S", "Save1Click"},
      {"File1/Saveas1", "Save &as", "", "Saveas1Click"},
      {"File1/N1", "", "", ""},
      {"File1/Exit1", "E&xit", "", "Exit1Click"},
      {"Edit1/Undo1", "&Undo", "Ctrl+Z", "Undo1Click"},
      {"Edit1/Selectall1", "Select &all", "Ctrl+A", "Selectall1Click"},
      {"Options1/Preferences1", "&Preferences", "Ctrl+P", "Preferences1Click"},
      {"Options1/Fonts1/Source1", "&Source", "", "Source1Click"},
      {"Options1/Fonts1/Output1", "&Output", "", "Output1Click"},
      {"Options1/Fonts1/Memory1", "&Memory", "", "Memory1Click"},
      {"Run1/Run2", "&Run", "F9", "btnRunClick"},
      {"Run1/Reset1", "R&eset", "F2", "btnResetClick"},
      {"Run1/Debug1", "&Debug", "F8", "btnDebugClick"},
      {"Run1/N3", "", "", ""},
      {"Run1/race1", "&Trace", "F7", "btnTraceClick"},
      {"Run1/Runtocursor1", "Run to &cursor", "F4", "btnRunToCursorClick"},
      {"Run1/N7", "", "", ""},
      {"Run1/Togglebreakpoint1", "Toggle &breakpoint", "F5", "Togglebreakpoint1Click"},
      {"Run1/Clearallbreakpoints1", "Cle&ar all breakpoints", "", "Clearallbreakpoints1Click"},
      {"Run1/Stepover1", "&Step over", "Shift+F8", "Stepover1Click"},
      {"Run1/Stepback1", "Step bac&k", "Shift+F7", "Stepback1Click"},
      {"Run1/Runback1", "R&un back", "Shift+F9", "Runback1Click"},
      {"Run1/N8", "", "", ""},
      {"Run1/Profile1", "&Profile", "F6", "Profile1Click"},
      {"Run1/Profileloops1", "Profile &loops...", "", "Profileloops1Click"},
      {"Compile1/Compile2", "&Compile", "", "Compile2Click"},
      {"Compile1/Compileandrun1", "Compile and &run executable", "Ctrl+F9", "Compileandrun1Click"},
      {"Compile1/N4", "", "", ""},
      {"Compile1/usingBrainfuckedcompiler1", "Using Brainfucked compiler", "", ""},
      {"Compile1/Standincompiler1", "Built-in stand-in: 8086 .com code", "", ""},
      {"Compile1/Runsindosbox1", "Programs run in DOSBox", "", ""},
      {"Extras1/Deleteallnonbfchars1", "&Delete all non-BF chars", "", "Deleteallnonbfchars1Click"},
      {"Extras1/GeneraterandomBFcode1", "&Generate random BF code", "F3", "btnRandClick"},
      {"Extras1/Convertto1/C1", "&C", "", "C1Click"},
      {"Extras1/Convertto1/Perl1", "&Perl", "", "Perl1Click"},
      {"Extras1/Convertto1/Pascal1", "P&ascal", "", "Pascal1Click"},
      {"Extras1/Convertto1/Delphi1", "&Delphi", "", "Pascal1Click"},
      {"Extras1/Convertto1/Codewithmyinstructions1", "Code with my &instructions", "",
       "Codewithmyinstructions1Click"},
      {"Info1/Brainfuck1", "...&Brainfuck", "", "Brainfuck1Click"},
      {"Info1/Author1", "...&author", "", "Author1Click"},
  };

  // Walk the bar as the user sees it, item by item, submenus in place.
  QStringList seen;
  // A std::function because the lambda calls itself for submenus. A submenu adds no entry of its
  // own, only its name to the path of its items: inside Options1, Fonts1 turns "Options1/" into
  // "Options1/Fonts1/".
  std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
    for (QAction* a : menu->actions()) {
      if (a->menu())
        walk(a->menu(), path + a->menu()->objectName() + '/');
      else
        seen << path + a->objectName();
    }
  };
  QStringList bar;
  for (QAction* a : window.menuBar()->actions()) {
    bar << a->text();
    // Each entry of the bar must have a menu, since it is used here without a check.
    walk(a->menu(), a->menu()->objectName() + '/');
  }
  EXPECT_EQ(
      bar, QStringList({"&File", "&Edit", "&Options", "&Run", "&Compile", "E&xtras", "&About..."}));
  QStringList expectedPaths;
  for (const Item& i : items) expectedPaths << i.path;
  EXPECT_EQ(seen, expectedPaths);

  // The items that go back are greyed until run control tells there is somewhere to go.
  EXPECT_FALSE(actions.Stepback1->isEnabled());
  EXPECT_FALSE(actions.Runback1->isEnabled());
  // Needed before the loop, which expects every item with a command to be enabled, these two
  // included.
  actions.ShowCanGoBack(true);
  for (const Item& i : items) {
    SCOPED_TRACE(i.path);
    const QString name = QString::fromLatin1(i.path).section('/', -1);
    // The search goes through all the window's descendants by object name, so the name has to be
    // unique in the window, not just in its menu.
    auto* action = window.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr);
    if (!*i.caption) {
      EXPECT_TRUE(action->isSeparator());
      continue;
    }
    EXPECT_EQ(action->text(), i.caption);
    // An empty key string gives an empty QKeySequence, which equals the shortcut of an item that
    // has none.
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(i.key)));
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(action->isEnabled(), *i.command != '\0');
    // Without this, an item that calls nothing would pass on the name left by the item before it.
    // For a disabled credit the name stays empty, as its row says.
    commands.called.clear();
    if (action->isEnabled()) action->trigger();
    EXPECT_EQ(commands.called, i.command);
  }
  actions.ShowCanGoBack(false);
  EXPECT_FALSE(actions.Stepback1->isEnabled());
  EXPECT_FALSE(actions.Runback1->isEnabled());
  // Step over stays enabled: ShowCanGoBack(false) greys the two backward items and leaves this one
  // alone.
  EXPECT_TRUE(actions.Stepover1->isEnabled());
  // The table cannot tell these two apart, as both rows name Pascal1Click; the tag can, with 1 for
  // Delphi and 0 for Pascal.
  actions.Delphi1->trigger();
  EXPECT_EQ(commands.tag, 1);
  actions.Pascal1->trigger();
  EXPECT_EQ(commands.tag, 0);
  EXPECT_EQ(actions.Run2, window.findChild<QAction*>("Run2"));
  EXPECT_EQ(actions.Fonts1, window.findChild<QMenu*>("Fonts1"));
}

// In an editor handed to KeepShortcutsIn, the window's keys win over the editor's own.
TEST(MainActionsTest, TheWindowsKeysWinInTheEditors) {
  QMainWindow window;
  RecordingCommands commands;
  MainActions actions(window, commands);
  auto* editor = new QPlainTextEdit(&window);
  window.setCentralWidget(editor);
  // A QPlainTextEdit has its own Ctrl+Z and Ctrl+A and normally claims them before a window
  // shortcut can fire.
  actions.KeepShortcutsIn(editor);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  editor->setFocus();
  // Gives the editor something to undo and to select; in an empty editor the two checks at the end
  // would hold whoever took the keys.
  QTest::keyClicks(editor, "ab");
  for (const auto& [key, command] : {std::pair{Qt::CTRL | Qt::Key_Z, "Undo1Click"},
                                     std::pair{Qt::CTRL | Qt::Key_A, "Selectall1Click"}}) {
    commands.called.clear();
    QTest::keyClick(editor, key.key(), key.keyboardModifiers());
    EXPECT_EQ(commands.called, command);
  }
  EXPECT_EQ(editor->toPlainText(), "ab") << "the editor's own undo did not run";
  EXPECT_FALSE(editor->textCursor().hasSelection());
}

// The run view drives the window's widgets as run control asks, in a bare window.
class WindowRunViewTest : public ::testing::Test {
 protected:
  // Each object needs the one before it: SetupUi creates the editor widget that the adapter wraps,
  // the view takes the adapter, and run control takes the view. The connection closes the circle
  // by bringing the panel's entries back to run control.
  void SetUp() override {
    ui.SetupUi(&window, machine);
    editor = std::make_unique<EditorAdapter>(*ui.mmInput, dialogs);
    view = std::make_unique<WindowRunView>(window, ui, *editor, dialogs);
    run = std::make_unique<RunControl>(machine, settings, *view);
    QObject::connect(ui.pnInputControls, &InputPanel::Submitted, [this](const InputEntry& e) {
      run->SubmitInput(e.text, e.number, e.nullTerminated);
    });
    ui.pnInputControls->SetDialogs(dialogs);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Also runs after a failed assertion, when a program may still be waiting for input; the run is
  // then ended while the view and the window still exist.
  void TearDown() override {
    if (machine.Executing) run->Reset();
  }

  QString Output() {
    // Brings output still pending into the pane first, so that the text read next is complete.
    // Latin-1 then maps each byte to one character, which keeps bytes such as 01 comparable.
    ui.mmOutput->ShowPending();
    return QString::fromLatin1(ui.mmOutput->Text());
  }

  FakeDialogService dialogs;
  QMainWindow window;
  MainWindowUi ui;
  MachineState machine;
  MachineSettings settings;
  // These three are destroyed in reverse order, run control first, then the view, then the
  // adapter, so none outlives what it was built on; the window and its widgets go later still.
  std::unique_ptr<EditorAdapter> editor;
  std::unique_ptr<WindowRunView> view;
  std::unique_ptr<RunControl> run;
};

// The + and the first dot print byte 01, then the comma waits. Run() returns during that wait,
// which is why the test can look at the window in the middle of a run.
TEST_F(WindowRunViewTest, AReadWaitsInThePanelAndTheEntryGoesOn) {
  editor->SetBytes("+.\r\n,.");
  run->Run();
  EXPECT_EQ(window.windowTitle(), "Tapewright (Running)");
  EXPECT_TRUE(ui.mmInput->IsReadOnly());
  EXPECT_TRUE(ui.pnInputControls->isVisible());
  EXPECT_TRUE(ui.pnInputControls->edtEnterText->hasFocus());
  EXPECT_EQ(Output(), "\x01");
  QTest::keyClicks(ui.pnInputControls->edtEnterText, "A");
  // The rest of the program runs inside this key press, through Submitted and SubmitInput, so the
  // checks that follow need no waiting.
  QTest::keyClick(ui.pnInputControls->edtEnterText, Qt::Key_Return);
  // Two literals on purpose: in one, the A would be read as a hex digit of the escape, giving the
  // single byte 1A.
  EXPECT_EQ(Output(),
            "\x01"
            "A");
  EXPECT_FALSE(machine.Executing);
  EXPECT_EQ(window.windowTitle(), "Tapewright");
  EXPECT_TRUE(ui.pnInputControls->isHidden());
  EXPECT_TRUE(ui.pnInputControls->edtEnterText->text().isEmpty());
  EXPECT_TRUE(ui.mmInput->hasFocus()) << "the focus left the hidden panel for the editor";
  EXPECT_FALSE(ui.mmInput->IsReadOnly());
  // The stop writes the moves and the time into the status bar.
  EXPECT_TRUE(ui.sbPanels[2]->text().endsWith(" moves")) << ui.sbPanels[2]->text().toStdString();
  EXPECT_TRUE(ui.sbPanels[3]->text().endsWith(" seconds")) << ui.sbPanels[3]->text().toStdString();
}

TEST_F(WindowRunViewTest, TracingSelectsTheNextInstructionAndFillsTheMemoryView) {
  editor->SetBytes("+\r\n>+");
  // The first Trace only starts the run and selects the + without executing it; the second
  // executes it and moves on to the '>'.
  run->Trace();
  EXPECT_EQ(window.windowTitle(), "Tapewright (Debugging)");
  EXPECT_EQ(SelectedText(*ui.mmInput), "+");
  run->Trace();
  // The probe counts the line break as one position, so this is 2 although the '>' is byte 3 of
  // the source.
  EXPECT_EQ(SelectionStart(*ui.mmInput), 2);  // the '>' after the line break
  EXPECT_EQ(ui.lbMem->model()->rowCount(), 32768);
  EXPECT_EQ(ui.lbMem->currentIndex().row(), 0);
  EXPECT_EQ(ui.lbMem->model()->index(0, 0).data().toString(), "0000 01 1");
  // Executes the '>', and the current row follows the pointer from cell 0 to cell 1.
  run->Trace();
  EXPECT_EQ(ui.lbMem->currentIndex().row(), 1);
  // Ending the run empties the memory list and takes the selection off the instruction.
  run->Reset();
  EXPECT_EQ(ui.lbMem->model()->rowCount(), 0);
  EXPECT_TRUE(SelectedText(*ui.mmInput).isEmpty());
}

TEST_F(WindowRunViewTest, RefusalsAndFatalErrorsGoToTheDialogs) {
  run->Run();  // an empty program
  // Run control was built in SetUp, yet a setting changed now has to count for the next run. With
  // it on, taking 1 from a cell holding 0 is an error instead of a wrap.
  settings.FatalValueLow = true;
  editor->SetBytes("-");
  run->Run();
  // One message for the refused empty program and one for the fatal error; the fake service
  // records them, so no real dialog holds up the test.
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_FALSE(machine.Executing);
  EXPECT_EQ(window.windowTitle(), "Tapewright");
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
