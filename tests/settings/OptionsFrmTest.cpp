/*
 * Drives the preferences dialog through its own widgets and checks what comes out of it: the
 * machine settings, the calls to the save and warning callbacks, and the texts given to the dialog
 * service. A test sets up the settings, calls Open to build a dialog filled from them, edits or
 * clicks, and then reads what was recorded. The settings must be in place before Open, because the
 * widgets take their values from them there. Edits stay in the widgets until Save accepts them, so
 * a good part of the checks concerns what must not have changed after Cancel, closing or a refused
 * entry.
 */
#include "settings/OptionsFrm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "settings/Settings.h"
#include "tests/settings/TempDir.h"
#include "tests/settings/WidgetTestApp.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

// Puts the whole machine state into one string, so that a single comparison covers it and a
// failure shows both sides. The four switches are printed side by side as numbers: the defaults
// give "MemSize 32767 switches 0000 instructions [+-><.,[]]".
std::string Describe(const MachineSettings& m) {
  return "MemSize " + std::to_string(m.MemSize) + " switches " + std::to_string(m.FatalValueHigh) +
         std::to_string(m.FatalValueLow) + std::to_string(m.FatalPtrHigh) +
         std::to_string(m.FatalPtrLow) + " instructions [" + ToString(m.Instructions) + "]";
}

// A dialog over the given settings, shown (not executed) so that its buttons can be clicked.
// The warning calls and save calls are recorded; a save can be scripted to fail.
class OptionsDialogTest : public testing::Test {
 protected:
  // Can be called repeatedly within a test: the new dialog replaces the earlier one and is filled
  // from the settings as they stand at that moment. The recorders are not cleared, so counts and
  // messages add up over several dialogs unless the test resets them.
  void Open() {
    dialog = std::make_unique<TfrmOptions>(
        settings.Machine, dialogs, [this](bool visible) { warnings.push_back(visible); },
        [this]() -> std::optional<QString> {
          // Counted before the scripted failure is looked at, so this is the number of attempts
          // and not of successful writes.
          ++saves;
          // A scripted error returns before the file is touched; without one the real SaveSettings
          // runs and its own error, if there is one, is passed on.
          if (saveError) return saveError;
          if (auto error = SaveSettings(file, settings)) return QString::fromStdString(*error);
          return std::nullopt;
        });
    dialog->show();
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Replaces the content in one step, without key events. Positions run from 1 to 8, while the
  // stored instruction array is indexed from 0.
  void SetEdit(int position, const QString& text) {
    dialog->InstructionEdit(position)->setText(text);
  }

  // Works as the test for "still open" because the dialog is shown and not executed, and both
  // accepting and rejecting hide it.
  bool IsOpen() const { return dialog->isVisible(); }

  // Must be declared before the file path, whose initializer uses it; members are initialized in
  // declaration order.
  test::TempDir dir;
  std::filesystem::path file = dir / "config.ini";
  Settings settings;
  FakeDialogService dialogs;
  std::vector<bool> warnings;
  int saves = 0;
  std::optional<QString> saveError;
  // Declared last so that it is destroyed first, while the settings, the dialog service and the
  // recorders that it and its callbacks refer to still exist.
  std::unique_ptr<TfrmOptions> dialog;
};

TEST_F(OptionsDialogTest, LooksAsDesigned) {
  Open();
  EXPECT_EQ(dialog->windowTitle(), "Preferences");
  EXPECT_EQ(dialog->size(), QSize(321, 228));
  // Equal minimum and maximum sizes are what makes the dialog impossible to resize.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  // The hint is a mask of the minimize and maximize bits, so a false result means that neither of
  // them is set.
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinMaxButtonsHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(dialog->GroupBox1->title(), "Fatal error on:");
  EXPECT_EQ(dialog->GroupBox1->size(), QSize(185, 121));
  EXPECT_EQ(dialog->gbChangeIst->title(), "Change instructions");
  EXPECT_EQ(dialog->gbChangeIst->size(), QSize(113, 121));
  EXPECT_EQ(dialog->cbVh->text(), "Value higher than 255");
  EXPECT_EQ(dialog->cbVl->text(), "Value less than 0");
  EXPECT_EQ(dialog->cbPh->text(), "Pointer higher than memory size");
  EXPECT_EQ(dialog->cbPl->text(), "Pointer less than 0");
  EXPECT_EQ(dialog->btnInfo->text(), "?");
  EXPECT_EQ(dialog->btnInfo->size(), QSize(17, 17));
  EXPECT_EQ(dialog->btnSave->text(), "Save");
  EXPECT_EQ(dialog->btnCancel->text(), "Cancel");
  EXPECT_EQ(dialog->btnDefault->text(), "Default");
  EXPECT_LT(dialog->btnCancel->x(), dialog->btnDefault->x());
  EXPECT_EQ(dialog->tbMemSize->orientation(), Qt::Horizontal);
  EXPECT_EQ(dialog->tbMemSize->width(), 305);
  EXPECT_EQ(dialog->tbMemSize->minimum(), 2);
  EXPECT_EQ(dialog->tbMemSize->maximum(), 65536);
  EXPECT_EQ(dialog->tbMemSize->pageStep(), 20);
  EXPECT_EQ(dialog->tbMemSize->singleStep(), 1);
  EXPECT_EQ(dialog->tbMemSize->tickInterval(), 50);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
  // would then click one of them. Going through the children also catches a button added later.
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
  }
}

// The left column names "<" above ">", and each label stands beside its own instruction's edit.
TEST_F(OptionsDialogTest, EachLabelStandsBesideTheEditOfItsInstruction) {
  Open();
  // The position is the number of the edit and thus the place in the stored set, which differs
  // from the place on screen: "<" is position 4 but stands in row 2, above ">" with position 3.
  const struct {
    const char* label;
    int position;
    int column;
    int row;
    const char* standard;
  } rows[] = {
      {"+ =>", 1, 0, 0, "+"}, {"- =>", 2, 0, 1, "-"}, {"< =>", 4, 0, 2, "<"},
      {"> =>", 3, 0, 3, ">"}, {". =>", 5, 1, 0, "."}, {", =>", 6, 1, 1, ","},
      {"[ =>", 7, 1, 2, "["}, {"] =>", 8, 1, 3, "]"},
  };
  QList<QLabel*> labels = dialog->gbChangeIst->findChildren<QLabel*>();
  // With exactly eight labels and a match required for each of the eight rows, no label can be
  // left over or missing.
  ASSERT_EQ(labels.size(), 8);
  const QLineEdit* topLeft = dialog->InstructionEdit(1);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    QLabel* label = nullptr;
    for (QLabel* l : labels)
      if (l->text() == r.label) label = l;
    // Stops here because the geometry checks below dereference the label.
    ASSERT_NE(label, nullptr);
    QLineEdit* edit = dialog->InstructionEdit(r.position);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->objectName(), QStringLiteral("edtInstr%1").arg(r.position));
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(edit->maxLength(), 1);
    EXPECT_EQ(edit->text(), r.standard);
    // Beside: same row, just to the right of the label.
    EXPECT_LT(std::abs(edit->geometry().center().y() - label->geometry().center().y()), 4);
    EXPECT_GE(edit->x(), label->geometry().right());
    EXPECT_LT(edit->x() - label->geometry().right(), 10);
    // Column and row in the grid.
    EXPECT_EQ(edit->x() > topLeft->x() + 20, r.column == 1);
    // Rows are taken to be 24 pixels apart, and the added 5 tolerates small offsets before the
    // integer division. An edit 48 pixels below the first gives 53 / 24 = 2, as does any distance
    // from 43 to 66.
    EXPECT_EQ((edit->y() - topLeft->y() + 5) / 24, r.row);
  }
}

TEST_F(OptionsDialogTest, FillsFromTheSettings) {
  settings.Machine.FatalValueHigh = 2;  // any non-zero byte is on
  settings.Machine.FatalPtrLow = 1;
  settings.Machine.Instructions = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  settings.Machine.MemSize = 1000;
  Open();
  EXPECT_TRUE(dialog->cbVh->isChecked());
  EXPECT_FALSE(dialog->cbVl->isChecked());
  EXPECT_FALSE(dialog->cbPh->isChecked());
  EXPECT_TRUE(dialog->cbPl->isChecked());
  // Edit n shows array element n - 1, so edit 1 shows 'a' and edit 8 shows 'h'.
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(dialog->InstructionEdit(n)->text(), QString(QChar('a' + n - 1)));
  EXPECT_EQ(dialog->tbMemSize->value(), 1000);
  EXPECT_EQ(dialog->lblMemSize->text(), "Memory size: 1000 bytes");
}

TEST_F(OptionsDialogTest, MemorySizeIsShownWithinTheSlidersRange) {
  // Values outside 2 to 65536 are shown as the nearest bound, so 100000 appears as 65536 and -5 as
  // 2. The label must name the bounded value too, not the stored one.
  const std::pair<std::int32_t, int> cases[] = {{2, 2},          {32767, 32767}, {65536, 65536},
                                                {100000, 65536}, {-5, 2},        {0, 2}};
  for (const auto& [memSize, shown] : cases) {
    SCOPED_TRACE(memSize);
    settings.Machine.MemSize = memSize;
    Open();
    EXPECT_EQ(dialog->tbMemSize->value(), shown);
    EXPECT_EQ(dialog->lblMemSize->text(), QStringLiteral("Memory size: %1 bytes").arg(shown));
  }
}

TEST_F(OptionsDialogTest, LabelFollowsTheSlider) {
  Open();
  dialog->tbMemSize->setValue(4096);
  EXPECT_EQ(dialog->lblMemSize->text(), "Memory size: 4096 bytes");
  dialog->tbMemSize->setFocus();
  // The right arrow adds the single step of 1, giving 4097; Page Up below adds the page step of
  // 20, giving 4117.
  QTest::keyClick(dialog->tbMemSize, Qt::Key_Right);
  EXPECT_EQ(dialog->lblMemSize->text(), "Memory size: 4097 bytes");
  QTest::keyClick(dialog->tbMemSize, Qt::Key_PageUp);
  EXPECT_EQ(dialog->lblMemSize->text(), "Memory size: 4117 bytes");
}

TEST_F(OptionsDialogTest, SaveWithoutTouchingWritesEverythingBack) {
  // Mixes values that survive unchanged with ones that do not. Pl=256 already becomes 0 when
  // loaded, since only the low eight bits are kept, while Vh=2 stays 2 until the check box turns
  // it into 1.
  test::WriteBytes(file,
                   "[Main]\r\nMemSize=1234\r\nVh=2\r\nVl=0\r\nPh=1\r\nPl=256\r\nInstr3=\x95\r\n"
                   "Instr4=\x01\r\nInstr8=a\r\n");
  // The whole Settings object is replaced, fonts included, because the save writes the [Font]
  // section as well although the dialog does not edit it.
  settings =
      LoadSettings(file, {{"Courier New", 8}, {"Courier New", 8}, {"Courier New", 8}}).Values;
  Open();
  Click(dialog->btnSave);

  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(saves, 1);
  // Instructions 3, 4 and 8 differ from the standard ones, so saving asks for the warning to be
  // shown even though nothing was edited.
  EXPECT_EQ(warnings, std::vector<bool>{true});
  // The switch read as 2 comes back as 1; everything else as it was.
  EXPECT_EQ(test::ReadBytes(file),
            "[Main]\r\nMemSize=1234\r\nVh=1\r\nVl=0\r\nPh=1\r\nPl=0\r\nInstr3=\x95\r\n"
            "Instr4=\x01\r\nInstr8=a\r\nInstr1=+\r\nInstr2=-\r\nInstr5=.\r\nInstr6=,\r\n"
            "Instr7=[\r\n"
            "[Font]\r\nSourceName=Courier New\r\nSourceSize=8\r\nOutputName=Courier New\r\n"
            "OutputSize=8\r\nMemoryName=Courier New\r\nMemorySize=8\r\n");
}

// The slider cannot hold 100000 and stands at 65536 instead. Opening and cancelling must not let
// that bounded value reach the settings; only Save stores what the slider holds.
TEST_F(OptionsDialogTest, HandEditedMemorySizeIsKeptByCancelAndBoundedBySave) {
  settings.Machine.MemSize = 100000;
  Open();
  Click(dialog->btnCancel);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(settings.Machine.MemSize, 100000);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(warnings.empty());

  Open();
  Click(dialog->btnSave);
  EXPECT_EQ(settings.Machine.MemSize, 65536);
  EXPECT_EQ(saves, 1);
}

TEST_F(OptionsDialogTest, DefaultThenCancelChangesNothing) {
  settings.Machine = {100, 1, 1, 1, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
  const std::string before = Describe(settings.Machine);
  Open();
  // Default only refills the widgets. The settings are still the old ones until Save is clicked,
  // which is why Cancel can undo it.
  Click(dialog->btnDefault);
  EXPECT_EQ(dialog->InstructionEdit(1)->text(), "+");
  EXPECT_EQ(dialog->lblMemSize->text(), "Memory size: 32767 bytes");
  Click(dialog->btnCancel);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Describe(settings.Machine), before);
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(OptionsDialogTest, DefaultThenSaveRestoresTheDefaultsAndHidesTheWarning) {
  settings.Machine = {100, 1, 2, 1, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
  Open();
  Click(dialog->btnDefault);
  EXPECT_FALSE(dialog->cbVh->isChecked() || dialog->cbVl->isChecked() ||
               dialog->cbPh->isChecked() || dialog->cbPl->isChecked());
  Click(dialog->btnSave);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(Describe(settings.Machine), Describe(MachineSettings{}));
  // With the standard instructions back, the callback is still called once, now with false, so
  // that a warning already on display goes away.
  EXPECT_EQ(warnings, std::vector<bool>{false});
  // Empty fonts are enough here because only the instructions are read back from the file.
  EXPECT_EQ(LoadSettings(file, {}).Values.Machine.Instructions, DefaultInstructions);
}

TEST_F(OptionsDialogTest, ExchangingPlusAndMinusIsAChange) {
  Open();
  // For a moment edits 1 and 2 both hold "-". This must pass, since duplicates are judged when
  // Save is clicked and not during editing.
  SetEdit(1, "-");
  SetEdit(2, "+");
  Click(dialog->btnSave);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(ToString(settings.Machine.Instructions), "-+><.,[]");
  // The same eight characters are in use, so only a comparison position by position notices the
  // change.
  EXPECT_EQ(warnings, std::vector<bool>{true});
}

TEST_F(OptionsDialogTest, TheOutputEditChangesTheOutputInstruction) {
  Open();
  // The edit is found through the label the user sees and not by number, so the test ties the "."
  // label to Op::Output independently of how the edits are numbered.
  QLineEdit* output = nullptr;
  for (QLabel* l : dialog->gbChangeIst->findChildren<QLabel*>())
    if (l->text() == ". =>") output = qobject_cast<QLineEdit*>(l->buddy());
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text(), ".");
  output->setText("o");
  Click(dialog->btnSave);
  EXPECT_EQ(InstructionChar(settings.Machine.Instructions, Op::Output), 'o');
}

TEST_F(OptionsDialogTest, DuplicatesAreRefusedWithOneMessage) {
  // The edits are laid over the standard set, so one entry can be enough for a clash: "+" at 3
  // meets the "+" at 1, and "[" at 6 meets the one at 7. In the last case the pair is the "a" at 1
  // and 3.
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> edits;
  } cases[] = {
      {"OnePair", {{3, "+"}}},
      {"ManyPairs", {{2, "x"}, {3, "x"}, {4, "x"}, {6, "["}}},
      {"CaseMatters", {{1, "a"}, {2, "A"}, {3, "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through all cases, so messages are cleared for each. Saves and warnings
    // need no reset, as they must stay at nothing throughout.
    dialogs.messages.clear();
    Open();
    for (const auto& [position, text] : c.edits) SetEdit(position, text);
    Click(dialog->btnSave);
    EXPECT_EQ(dialogs.messages, std::vector<QString>{"Instructions must by unique!"});
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(Describe(settings.Machine), Describe(MachineSettings{}));
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(warnings.empty());
    // The user's entries stay for correcting.
    EXPECT_EQ(dialog->InstructionEdit(c.edits[0].first)->text(), c.edits[0].second);
  }
}

TEST_F(OptionsDialogTest, AnEmptyEditIsRefusedAndABlankAccepted) {
  Open();
  SetEdit(4, "");
  // Changed together with the bad entry to show that a refused Save stores nothing at all, not
  // even the valid fields.
  dialog->cbVh->setChecked(true);
  Click(dialog->btnSave);
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Instructions must not be empty!"});
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(settings.Machine.FatalValueHigh, 0);
  EXPECT_EQ(saves, 0);

  dialogs.messages.clear();
  // The dialog is still the same one, so the box checked earlier is stored by this second Save.
  SetEdit(4, " ");
  Click(dialog->btnSave);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(ToString(settings.Machine.Instructions), "+-> .,[]");
  EXPECT_EQ(settings.Machine.FatalValueHigh, 1);
}

// Types one character as a keyboard with that character would (QTest knows only ASCII keys).
void Type(QWidget* widget, QChar c) {
  // The character travels in the event's text and the key code stays unknown; a line edit inserts
  // the text.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(widget, &release);
}

TEST_F(OptionsDialogTest, OnlyCharactersOfTheCodePageCanBeTypedOrPasted) {
  Open();
  QLineEdit* edit = dialog->InstructionEdit(5);
  // Emptied first because the edit takes one character only: with "." still in it, the omega would
  // be refused for length and the test would prove nothing about the code page.
  edit->clear();
  const QChar omega(0x03A9), euro(0x20AC);  // no byte for the first; 0x80 for the second
  Type(edit, omega);
  EXPECT_EQ(edit->text(), "");
  edit->insert(QString(omega));  // as a paste inserts it
  EXPECT_EQ(edit->text(), "");
  Type(edit, euro);
  EXPECT_EQ(edit->text(), QString(euro));
  Type(edit, QChar('x'));  // one character only
  EXPECT_EQ(edit->text(), QString(euro));
  Click(dialog->btnSave);
  EXPECT_FALSE(IsOpen());
  // The euro sign is stored as its single code page byte, at index 4 for edit 5.
  EXPECT_EQ(settings.Machine.Instructions[4], '\x80');
}

TEST_F(OptionsDialogTest, AFailedWriteIsShownAndTheSettingsStayInEffect) {
  saveError = QStringLiteral("Cannot write \"/opt/tw/config.ini\": Permission denied");
  Open();
  SetEdit(5, "o");
  dialog->tbMemSize->setValue(500);
  Click(dialog->btnSave);
  EXPECT_EQ(dialogs.errors, std::vector<QString>{*saveError});
  EXPECT_TRUE(IsOpen());
  // The settings are changed before the file is written, and a failed write does not take them
  // back. The dialog stays open only so that saving can be tried again.
  EXPECT_EQ(settings.Machine.Instructions[4], 'o');
  EXPECT_EQ(settings.Machine.MemSize, 500);
  EXPECT_EQ(warnings, std::vector<bool>{true});

  // Trying again once the file can be written closes the dialog.
  saveError.reset();
  Click(dialog->btnSave);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(saves, 2);
}

TEST_F(OptionsDialogTest, SavingIntoAFolderThatCannotBeOneReportsTheFile) {
  test::WriteBytes(dir / "plain", "");
  // A regular file stands where the folder would have to be, so the real SaveSettings fails
  // whatever the permissions are.
  file = dir / "plain" / "config.ini";
  Open();
  Click(dialog->btnSave);
  // Stops the test before the first error is indexed below.
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].contains(QString::fromStdString(file.string())))
      << dialogs.errors[0].toStdString();
  EXPECT_TRUE(IsOpen());
}

TEST_F(OptionsDialogTest, InformationButton) {
  Open();
  Click(dialog->btnInfo);
  EXPECT_EQ(dialogs.messages,
            std::vector<QString>{"Default, pointers and values are wrapped without errors."});
  EXPECT_TRUE(IsOpen());
}

TEST_F(OptionsDialogTest, EnterAndEscDoNothingButEnterPressesAFocusedButton) {
  Open();
  // A widget reports focus only in the active window, so the focus checks depend on this.
  QApplication::setActiveWindow(dialog.get());
  QLineEdit* edit = dialog->InstructionEdit(1);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Enter);
  QTest::keyClick(edit, Qt::Key_Escape);
  // Sent to the dialog itself too, because a plain QDialog is rejected by Escape.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(IsOpen());
  EXPECT_EQ(saves, 0);

  dialog->btnInfo->setFocus();
  ASSERT_TRUE(dialog->btnInfo->hasFocus());
  QTest::keyClick(dialog->btnInfo, Qt::Key_Return);
  EXPECT_EQ(dialogs.messages.size(), 1);
  dialog->btnSave->setFocus();
  QTest::keyClick(dialog->btnSave, Qt::Key_Return);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(saves, 1);
}

TEST_F(OptionsDialogTest, CloseBoxStoresNothing) {
  Open();
  dialog->cbVh->setChecked(true);
  // Closing has to act like Cancel and drop the checked box.
  dialog->close();
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(settings.Machine.FatalValueHigh, 0);
  EXPECT_EQ(saves, 0);
}

TEST(PreferencesCommand, RefusedWhileExecuting) {
  FakeDialogService dialogs;
  // The call both decides and reports: when nothing is executing it returns false without a
  // message, otherwise it returns true and shows one.
  EXPECT_FALSE(PreferencesRefused(false, dialogs, nullptr));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(PreferencesRefused(true, dialogs, nullptr));
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Cannot do it while BF is executing."});
}

}  // namespace
}  // namespace tw
