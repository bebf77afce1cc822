/*
 * Checks how a font travels between the font dialog, a widget and the stored settings.
 * ChooseControlFont receives the widget together with references to a face name and a size, and
 * the tests compare all three after each answer. Scripted answers are queued in a fake service
 * before the call, nullopt meaning Cancel; one test builds the real dialog to see what it would
 * show. The last tests apply stored values directly, then follow a font from an INI file to the
 * controls and back. Throughout, family and point size are what moves, while the control keeps its
 * own styles.
 */
#include "settings/FontCommands.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>

#include "dialogs/QtDialogService.h"

#include "tests/settings/TempDir.h"
#include "tests/settings/WidgetTestApp.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

// Tests compare the editor with a fresh copy of this through QFont's ==, which covers weight and
// style as well as face and size, so one stray attribute fails them.
QFont DesignFont() {
  QFont font(QStringLiteral("Courier New"), 8);
  font.setBold(true);  // a style of the window's own, which no font command may touch
  return font;
}

// Editor, name and size start in agreement, so a cancelled or refused choice shows as all three
// still holding these values.
class FontCommandTest : public testing::Test {
 protected:
  FontCommandTest() {
    editor.setFont(DesignFont());
    name = "Courier New";
    size = 8;
  }

  QPlainTextEdit editor;
  FakeDialogService dialogs;
  std::string name;
  std::int32_t size = 0;
};

TEST_F(FontCommandTest, OffersTheControlsWholeFontWithTheFaceItShows) {
  QFont current = DesignFont();
  current.setItalic(true);
  editor.setFont(current);
  dialogs.fonts.push_back(std::nullopt);
  ChooseControlFont(dialogs, &editor, name, size);
  ASSERT_EQ(dialogs.fontDialogs.size(), 1u);
  // QFontInfo gives the face the system really picked, which differs from the requested family
  // when that one is not installed. The other attributes, bold and italic included, must reach the
  // dialog unchanged.
  QFont expected = current;
  expected.setFamily(QFontInfo(current).family());
  EXPECT_EQ(dialogs.fontDialogs[0], expected);
}

// A dialog service that builds the real font dialog, reads what it would show, and answers OK
// without touching it.
class OkUnchangedDialogs final : public DialogService {
 public:
  // Both kinds of message land in one list, so finding it empty proves that neither was shown.
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { messages.push_back(text); }
  int AskYesNoCancel(QWidget*, const QString&, const QString&) override { return IDCANCEL; }
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogSpec&) override { return {}; }
  std::optional<QString> GetSaveFileName(QWidget*, const FileDialogSpec&) override { return {}; }
  std::optional<QString> GetText(QWidget*, const QString&) override { return {}; }
  bool OpenUrl(const QUrl&) override { return true; }
  // The dialog is built but never run, so its currentFont() is what OK would give if nobody
  // touched it. It is destroyed on return, hence the copies kept in members.
  std::optional<QFont> GetFont(QWidget* parent, const QFont& initial) override {
    const std::unique_ptr<QFontDialog> dialog = MakeFontDialog(parent, initial);
    opened = dialog->currentFont();
    // isVisibleTo() asks whether a box would appear once the dialog does. isVisible() would be
    // false for every child of a dialog not yet shown, and the check for effects would pass for
    // nothing.
    for (QCheckBox* effect : dialog->findChildren<QCheckBox*>())
      if (effect->isVisibleTo(dialog.get())) visibleEffects << effect->text();
    // The parts are found by type and told apart by their order: edit 0 is read as the family,
    // list 1 and edit 1 as the style, the last edit as the sample. ASSERT cannot leave a function
    // that returns a value, so the counts are expected here and tested again before anything is
    // indexed.
    const QList<QListView*> lists = dialog->findChildren<QListView*>();
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    EXPECT_EQ(lists.size(), 3);
    EXPECT_GE(edits.size(), 3);
    if (lists.size() == 3 && edits.size() >= 3) {
      familyShown = edits[0]->text();
      styleRows = lists[1]->model()->rowCount();
      styleSelected = lists[1]->selectionModel()->hasSelection() &&
                      lists[1]->currentIndex().isValid() && !edits[1]->text().isEmpty();
      sample = edits.back()->text();
      sampleFamily = QFontInfo(edits.back()->font()).family();
    }
    return dialog->currentFont();
  }

  QFont opened;
  QString familyShown;
  QStringList visibleEffects;
  int styleRows = 0;
  bool styleSelected = false;
  QString sample;
  QString sampleFamily;
  std::vector<QString> messages;
};

// Under the set-up's fonts "Courier New" is a substitute name; the dialog must open on the face
// the control shows, not on a proportional fallback, and OK must leave everything as it was.
TEST(FontDialog, OkWithoutAChangeKeepsTheFaceShownAndTheSettingsName) {
  struct Case {
    const char* design;
    std::string name;
  };
  // The last case has no stored face: OK without a change must leave the name empty, not fill in
  // the face shown.
  for (const Case& c : {Case{"Courier New", "Courier New"},
                        Case{"Liberation Mono", "Liberation Mono"}, Case{"Courier New", ""}}) {
    SCOPED_TRACE(std::string(c.design) + " / " + c.name);
    QPlainTextEdit control;
    control.setFont(QFont(QString::fromLatin1(c.design), 8));
    const QFont before = control.font();
    const QString shown = QFontInfo(before).family();
    // Without a fixed-pitch face to start from, the comparisons below could all hold for a
    // proportional fallback.
    ASSERT_TRUE(QFontInfo(before).fixedPitch()) << shown.toStdString();

    OkUnchangedDialogs dialogs;
    std::string name = c.name;
    std::int32_t size = 8;
    // True means that OK was answered, not that anything differs afterwards.
    EXPECT_TRUE(ChooseControlFont(dialogs, &control, name, size));
    EXPECT_EQ(dialogs.opened.family(), shown);
    EXPECT_EQ(dialogs.familyShown, shown);
    EXPECT_EQ(dialogs.opened.pointSize(), 8);
    EXPECT_TRUE(dialogs.visibleEffects.isEmpty()) << dialogs.visibleEffects.join(",").toStdString();
    EXPECT_GT(dialogs.styleRows, 0);
    // A style must be selected, or the dialog shows no sample of the face.
    EXPECT_TRUE(dialogs.styleSelected);
    EXPECT_FALSE(dialogs.sample.isEmpty());
    EXPECT_EQ(dialogs.sampleFamily, shown);

    EXPECT_EQ(name, c.name);
    EXPECT_EQ(size, 8);
    // Where the face is a substitute, the dialog hands back the substitute's name; the control
    // must still request the family it had before.
    EXPECT_EQ(control.font(), before);
    EXPECT_EQ(QFontInfo(control.font()).family(), shown);
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

TEST_F(FontCommandTest, CancelChangesNothing) {
  dialogs.fonts.push_back(std::nullopt);
  EXPECT_FALSE(ChooseControlFont(dialogs, &editor, name, size));
  EXPECT_EQ(name, "Courier New");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(editor.font(), DesignFont());
}

TEST_F(FontCommandTest, OkStoresAndAppliesOnlyFaceAndSize) {
  // Each style here is the opposite of the editor's, so any one that leaks through is noticed
  // below.
  QFont chosen(QStringLiteral("Liberation Sans"), 14);
  chosen.setItalic(true);
  chosen.setUnderline(true);
  chosen.setStrikeOut(true);
  chosen.setBold(false);
  dialogs.fonts.push_back(chosen);

  EXPECT_TRUE(ChooseControlFont(dialogs, &editor, name, size));
  EXPECT_EQ(name, "Liberation Sans");
  EXPECT_EQ(size, 14);
  const QFont now = editor.font();
  EXPECT_EQ(now.family(), "Liberation Sans");
  EXPECT_EQ(now.pointSize(), 14);
  EXPECT_TRUE(now.bold());
  EXPECT_FALSE(now.italic());
  EXPECT_FALSE(now.underline());
  EXPECT_FALSE(now.strikeOut());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FontCommandTest, FacesAreKeptAsEightBitText) {
  dialogs.fonts.push_back(QFont(QStringLiteral("Caf\u00e9 Mono"), 9));
  EXPECT_TRUE(ChooseControlFont(dialogs, &editor, name, size));
  // U+00E9 becomes the single byte E9; UTF-8 would have given the two bytes C3 A9.
  EXPECT_EQ(name, "Caf\xE9 Mono");
  EXPECT_EQ(editor.font().family(), QStringLiteral("Caf\u00e9 Mono"));
}

TEST_F(FontCommandTest, AFaceTheSettingsFileCannotHoldIsRefused) {
  // Omega has no place in the eight-bit names. The refusal is whole: size 12, which could be
  // stored, is not taken either.
  dialogs.fonts.push_back(QFont(QStringLiteral("\u03a9mega"), 12));
  EXPECT_FALSE(ChooseControlFont(dialogs, &editor, name, size));
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("\u03a9mega")));
  EXPECT_EQ(name, "Courier New");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(editor.font(), DesignFont());
}

TEST_F(FontCommandTest, AFontGivenInPixelsIsStoredInPoints) {
  QFont chosen(QStringLiteral("Liberation Mono"));
  // pointSize() is -1 for a font set in pixels, and must not be stored as such. The converted size
  // depends on the screen (20 pixels are 15 points at 96 dpi), so only its sign and its agreement
  // with the editor are checked.
  chosen.setPixelSize(20);
  dialogs.fonts.push_back(chosen);
  EXPECT_TRUE(ChooseControlFont(dialogs, &editor, name, size));
  EXPECT_GT(size, 0);
  EXPECT_EQ(editor.font().pointSize(), size);
}

TEST(FontSettings, EmptyFaceAndNonPositiveSizeLeaveTheControlAlone) {
  QListView list;
  list.setFont(DesignFont());
  // Face and size are skipped independently, and each call builds on the one before: the 12 set by
  // the second call survives the -3 of the third.
  ApplyFontSetting(&list, "", 0);
  EXPECT_EQ(list.font(), DesignFont());
  ApplyFontSetting(&list, "", 12);
  EXPECT_EQ(list.font().family(), "Courier New");
  EXPECT_EQ(list.font().pointSize(), 12);
  ApplyFontSetting(&list, "Liberation Mono", -3);
  EXPECT_EQ(list.font().family(), "Liberation Mono");
  EXPECT_EQ(list.font().pointSize(), 12);
  EXPECT_TRUE(list.font().bold());
}

// The road of a font from the file to the controls and back: missing keys take the controls'
// fonts, a chosen font reaches the file at the next save without the Preferences dialog.
TEST(FontSettings, FromTheFileToTheControlsAndBack) {
  test::TempDir dir;
  const auto file = dir / "config.ini";
  test::WriteBytes(file,
                   "[Font]\r\nSourceName=Liberation Mono\r\nSourceSize=11\r\nOutputName=\r\n");
  QPlainTextEdit source, output;
  QListView memory;
  for (QWidget* w : {static_cast<QWidget*>(&source), static_cast<QWidget*>(&output),
                     static_cast<QWidget*>(&memory)})
    w->setFont(QFont(QStringLiteral("Courier New"), 8));

  // The controls need their fonts before this call, because CurrentFonts supplies the values for
  // missing keys. OutputName is present but empty and stays so, while the missing OutputSize
  // becomes 8.
  Settings settings = LoadSettings(file, CurrentFonts(&source, &output, &memory)).Values;
  ApplyFonts(settings, &source, &output, &memory);
  EXPECT_EQ(source.font().family(), "Liberation Mono");
  EXPECT_EQ(source.font().pointSize(), 11);
  EXPECT_EQ(output.font().family(), "Courier New");  // an empty face changes nothing
  EXPECT_EQ(settings.OutputName, "");
  EXPECT_EQ(settings.OutputSize, 8);
  EXPECT_EQ(settings.MemoryName, "Courier New");
  EXPECT_EQ(settings.MemorySize, 8);

  FakeDialogService dialogs;
  dialogs.fonts.push_back(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
  // Name and size are passed as references into settings, so the choice is already there when
  // SaveSettings runs.
  ASSERT_TRUE(ChooseControlFont(dialogs, &memory, settings.MemoryName, settings.MemorySize));
  ASSERT_EQ(SaveSettings(file, settings), std::nullopt);
  // Existing lines keep their places, the missing font keys follow them inside [Font], and [Main],
  // absent before, is added with its defaults.
  EXPECT_EQ(test::ReadBytes(file),
            "[Font]\r\nSourceName=Liberation Mono\r\nSourceSize=11\r\nOutputName=\r\n"
            "OutputSize=8\r\nMemoryName=DejaVu Sans Mono\r\nMemorySize=10\r\n"
            "[Main]\r\nMemSize=32767\r\nVh=0\r\nVl=0\r\nPh=0\r\nPl=0\r\nInstr1=+\r\nInstr2=-\r\n"
            "Instr3=>\r\nInstr4=<\r\nInstr5=.\r\nInstr6=,\r\nInstr7=[\r\nInstr8=]\r\n");
}

}  // namespace
}  // namespace tw
