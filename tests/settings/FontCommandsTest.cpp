#include "settings/FontCommands.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>

#include "tests/settings/TempDir.h"
#include "tests/settings/WidgetTestApp.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

QFont DesignFont() {
  QFont font(QStringLiteral("Courier New"), 8);
  font.setBold(true);  // a style of the window's own, which no font command may touch
  return font;
}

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

TEST_F(FontCommandTest, OffersTheControlsWholeFont) {
  QFont current = DesignFont();
  current.setItalic(true);
  editor.setFont(current);
  dialogs.fonts.push_back(std::nullopt);
  ChooseControlFont(dialogs, &editor, name, size);
  ASSERT_EQ(dialogs.fontDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fontDialogs[0], current);
}

TEST_F(FontCommandTest, CancelChangesNothing) {
  dialogs.fonts.push_back(std::nullopt);
  EXPECT_FALSE(ChooseControlFont(dialogs, &editor, name, size));
  EXPECT_EQ(name, "Courier New");
  EXPECT_EQ(size, 8);
  EXPECT_EQ(editor.font(), DesignFont());
}

TEST_F(FontCommandTest, OkStoresAndAppliesOnlyFaceAndSize) {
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
  EXPECT_EQ(name, "Caf\xE9 Mono");
  EXPECT_EQ(editor.font().family(), QStringLiteral("Caf\u00e9 Mono"));
}

TEST_F(FontCommandTest, AFaceTheSettingsFileCannotHoldIsRefused) {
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
  chosen.setPixelSize(20);
  dialogs.fonts.push_back(chosen);
  EXPECT_TRUE(ChooseControlFont(dialogs, &editor, name, size));
  EXPECT_GT(size, 0);
  EXPECT_EQ(editor.font().pointSize(), size);
}

TEST(FontSettings, EmptyFaceAndNonPositiveSizeLeaveTheControlAlone) {
  QListView list;
  list.setFont(DesignFont());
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
  ASSERT_TRUE(ChooseControlFont(dialogs, &memory, settings.MemoryName, settings.MemorySize));
  ASSERT_EQ(SaveSettings(file, settings), std::nullopt);
  EXPECT_EQ(test::ReadBytes(file),
            "[Font]\r\nSourceName=Liberation Mono\r\nSourceSize=11\r\nOutputName=\r\n"
            "OutputSize=8\r\nMemoryName=DejaVu Sans Mono\r\nMemorySize=10\r\n"
            "[Main]\r\nMemSize=32767\r\nVh=0\r\nVl=0\r\nPh=0\r\nPl=0\r\nInstr1=+\r\nInstr2=-\r\n"
            "Instr3=>\r\nInstr4=<\r\nInstr5=.\r\nInstr6=,\r\nInstr7=[\r\nInstr8=]\r\n");
}

}  // namespace
}  // namespace tw
