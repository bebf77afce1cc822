/*
 * Exercises the converted-code window through its real widgets, with simulated keys and clicks,
 * while a fake dialog service supplies file names and records requests, messages and errors.
 * SetCode loads a text; the status bar, CodeBytes, the clipboard and the saved file must then
 * agree on one form of it, with a single byte per character and CR LF for a line break. A save
 * answer has to be queued before the Save button is clicked. One further test runs the instruction
 * remapping on a bare editor without the window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "convert/ConvFrm.h"
#include "convert/EditorRemap.h"
#include "convert/Translators.h"
#include "source/AnsiCodec.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"
#include "textview/ByteTextView.h"

namespace tw {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // The marker text makes a missing file fail a comparison instead of passing for an empty one.
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // A fatal assertion returns only from this helper, so the calling test carries on after a
  // failure here.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class ConvFrmTest : public ::testing::Test {
 protected:
  // Must stay declared before frm: members are built in this order, and frm takes the service in
  // its constructor.
  FakeDialogService dialogs;
  TfrmConv frm{dialogs};
};

TEST_F(ConvFrmTest, StatusBarCountsBytesAndLinesAsSaved) {
  struct Case {
    std::string text;
    const char* bytes;
    const char* lines;
  };
  // A lone CR, a lone LF and a CR LF pair are each one break worth two bytes. In the sixth case
  // two letters and three breaks give 2 + 3 * 2 = 8 bytes, and the three breaks end three lines
  // with nothing after them to count as a fourth.
  const Case cases[] = {
      {"", "0 bytes", "0 lines"},
      {"abc\r", "5 bytes", "1 lines"},  // three characters and one line break
      {"abc\n", "5 bytes", "1 lines"},
      {"x", "1 bytes", "1 lines"},
      {"a\r\nb", "4 bytes", "2 lines"},  // a last line without a break counts
      {"a\nb\r\r", "8 bytes", "3 lines"},
      {Translate("", TranslationTarget::C, DefaultInstructions, 100), "68 bytes", "5 lines"},
  };
  for (const auto& c : cases) {
    frm.SetCode(c.text);
    EXPECT_EQ(frm.StatusPanelText(0), c.bytes) << c.text;
    EXPECT_EQ(frm.StatusPanelText(1), c.lines) << c.text;
  }
}

TEST_F(ConvFrmTest, DesignValues) {
  EXPECT_EQ(frm.windowTitle(), "Converted code");
  EXPECT_EQ(frm.btnCopyAll->text(), "Copy all");
  EXPECT_EQ(frm.btnSaveToFile->text(), "Save to file");
  EXPECT_EQ(frm.btnClose->text(), "Close");
  EXPECT_EQ(frm.mmCode->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_FALSE(frm.mmCode->isReadOnly());
  EXPECT_EQ(frm.StatusPanelText(0), "0 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "0 lines");
  frm.show();
  // Positions are read only after the window is on screen, when its layout has been applied.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
  EXPECT_EQ(frm.btnCopyAll->geometry().topLeft(), QPoint(8, 8));
  EXPECT_EQ(frm.btnSaveToFile->geometry().topLeft(), QPoint(88, 8));
  EXPECT_EQ(frm.Panel1->height(), 41);
  // Close keeps its distance from the right edge when the window grows.
  const int margin = frm.Panel1->width() - frm.btnClose->geometry().right();
  frm.resize(frm.width() + 120, frm.height() + 40);
  // Lets pending resize and layout events run before the button's edge is measured again.
  QApplication::processEvents();
  EXPECT_EQ(frm.Panel1->width() - frm.btnClose->geometry().right(), margin);
}

TEST_F(ConvFrmTest, StatusBarFollowsEveryEdit) {
  frm.SetCode("ab");
  frm.show();
  frm.mmCode->setFocus();
  // The typed letters must follow the b, so the cursor is moved there first.
  frm.mmCode->moveCursor(QTextCursor::End);
  QTest::keyClicks(frm.mmCode, "cd");
  EXPECT_EQ(frm.StatusPanelText(0), "4 bytes");
  // The break adds two bytes but no line, since an empty last line is not counted. The e typed
  // next makes it the second line.
  QTest::keyClick(frm.mmCode, Qt::Key_Return);
  EXPECT_EQ(frm.StatusPanelText(0), "6 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "1 lines");
  QTest::keyClick(frm.mmCode, Qt::Key_E);
  EXPECT_EQ(frm.StatusPanelText(0), "7 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "2 lines");
  // Shift+Return puts a line separator into the text; it is saved as CR LF like any break.
  QTest::keyClick(frm.mmCode, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(frm.mmCode, Qt::Key_F);
  EXPECT_EQ(frm.StatusPanelText(0), "10 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "3 lines");
  EXPECT_EQ(frm.CodeBytes(), "abcd\r\ne\r\nf");
  // The first Backspace removes the f and the second the whole line separator, so 10 - 1 - 2
  // leaves 7 bytes.
  QTest::keyClick(frm.mmCode, Qt::Key_Backspace);
  QTest::keyClick(frm.mmCode, Qt::Key_Backspace);
  EXPECT_EQ(frm.StatusPanelText(0), "7 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "2 lines");
}

TEST_F(ConvFrmTest, CopyAllCopiesTheEditedTextAndLeavesNoSelection) {
  frm.SetCode("int main(){\r  ++mem[p];\r}");
  frm.show();
  frm.mmCode->moveCursor(QTextCursor::End);
  QTest::keyClicks(frm.mmCode, " // edited");
  // A known old value proves that the click itself replaced the clipboard's content.
  QApplication::clipboard()->setText("old");
  QTest::mouseClick(frm.btnCopyAll, Qt::LeftButton);
  // CR LF, as the output pane copies and as the text is saved.
  EXPECT_EQ(QApplication::clipboard()->text(), "int main(){\r\n  ++mem[p];\r\n} // edited");
  EXPECT_FALSE(frm.mmCode->textCursor().hasSelection());
  // Typing left the cursor at the end, so position 0 shows that copying moves it back to the
  // start.
  EXPECT_EQ(frm.mmCode->textCursor().position(), 0);
}

TEST_F(ConvFrmTest, SaveWritesTheEditedTextWithCrLfAndNothingAfter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("hello.c");
  // A longer file already there is replaced whole, without a question.
  WriteAll(path, QByteArray(500, 'x'));
  frm.SetCode(Translate("+.", TranslationTarget::C, DefaultInstructions, 100));
  frm.SetSaveFilter("C files (*.c)|*.c");
  frm.mmCode->moveCursor(QTextCursor::Start);
  QTest::keyClicks(frm.mmCode, "/* mine */");
  QTest::keyClick(frm.mmCode, Qt::Key_Return);
  // A no-break space (byte 160) stays what it is.
  frm.mmCode->insertPlainText(QString(QChar(0xA0)));

  // The dialog is expected to start in the process's current folder, so the test moves that to the
  // temporary folder.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  dialogs.saveFileNames.push_back(path);
  QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
  // Restored before the assertions below, because a failed ASSERT returns at once and would leave
  // later tests in a folder that dir deletes.
  QDir::setCurrent(before);

  ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
  EXPECT_EQ(dialogs.saveDialogs[0].filter, "C files (*.c)|*.c");
  EXPECT_EQ(dialogs.saveDialogs[0].defaultExtension, "c");
  EXPECT_EQ(QDir(dialogs.saveDialogs[0].startFolder), QDir(dir.path()));
  EXPECT_TRUE(dialogs.errors.empty());
  // The escape \xA0 ends at the u only because u is no hex digit; a letter from a to f in its
  // place would be read as part of the number.
  EXPECT_EQ(ReadAll(path),
            QByteArray("/* mine */\r\n\xA0unsigned int p = 0, memsize = 100;\r\nchar mem[101];\r\n"
                       "\r\nint main(){\r\n  ++mem[p];\r\n  putchar(mem[p]);\r\n}"));
}

TEST_F(ConvFrmTest, DefaultExtensionComesFromTheFilter) {
  // The extension is taken from the pattern after the bar, so *.pl gives pl. The pattern *.* names
  // none, and b is expected instead.
  const std::pair<const char*, const char*> cases[] = {
      {"Perl files (*.pl)|*.pl", "pl"},
      {"Pascal files (*.pas)|*.pas", "pas"},
      {"BF files (*.b)|*.b", "b"},
      {"All files (*.*)|*.*", "b"},
  };
  for (const auto& [filter, ext] : cases) {
    frm.SetSaveFilter(filter);
    dialogs.saveFileNames.push_back(std::nullopt);  // cancelled
    QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
    // A cancelled dialog is still recorded, so its filter and extension can be checked without
    // writing a file. The check also guards the calls to back().
    ASSERT_FALSE(dialogs.saveDialogs.empty());
    EXPECT_EQ(dialogs.saveDialogs.back().filter, filter);
    EXPECT_EQ(dialogs.saveDialogs.back().defaultExtension, ext) << filter;
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ConvFrmTest, SaveFailuresAreReportedAndChangeNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  frm.SetCode("program");
  frm.show();

  // Cancelled: nothing written, nothing said.
  dialogs.saveFileNames.push_back(std::nullopt);
  QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // A folder that does not exist.
  const QString missing = dir.filePath("no/such/folder/x.c");
  dialogs.saveFileNames.push_back(missing);
  QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
  // The list of errors keeps growing through the test, so this failure is entry 0 and the next one
  // entry 1.
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("x.c")) << dialogs.errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_TRUE(frm.isVisible());
  // After a failed save the window stays open with its text intact, so the user can try another
  // place.
  EXPECT_EQ(frm.CodeBytes(), "program");

  // A character that an 8-bit file cannot hold is not silently changed.
  frm.mmCode->moveCursor(QTextCursor::End);
  frm.mmCode->insertPlainText(QString(QChar(0x263A)));
  const QString path = dir.filePath("smile.c");
  dialogs.saveFileNames.push_back(path);
  QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
  ASSERT_EQ(dialogs.errors.size(), 2u);
  EXPECT_TRUE(dialogs.errors[1].contains("U+263a")) << dialogs.errors[1].toStdString();
  // Text that cannot be encoded must not leave even an empty or partial file behind.
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ConvFrmTest, CloseEndsTheWindow) {
  frm.show();
  ASSERT_TRUE(frm.isVisible());
  QTest::mouseClick(frm.btnClose, Qt::LeftButton);
  EXPECT_FALSE(frm.isVisible());
}

TEST(EditorRemap, CodeWithMyInstructionsOnTheEditor) {
  FakeDialogService dialogs;
  QPlainTextEdit editor;
  InstructionSet custom{};
  // The letters replace + - > < . , [ ] in that order, so +[-] becomes agbh.
  ASSERT_TRUE(ParseInstructionSet("abcdefgh", custom));
  // A no-break space and line breaks must come through untouched.
  const QString text = QString("+[-]") + QChar(0xA0) + "\nnext line\n";
  editor.setPlainText(text);
  // Created after the text is loaded, so that only changes made by the remapping are counted.
  QSignalSpy changes(&editor, &QPlainTextEdit::textChanged);
  auto remap = [&](bool executing, bool customSetInUse) {
    CodeWithMyInstructionsInEditor(
        nullptr, dialogs, EditorToBytes(editor.document()->toRawText()),
        [&](const std::string& t) { editor.setPlainText(BytesToEditor(t)); }, executing,
        customSetInUse, custom);
  };

  // Both calls must be refused: the first because a program is executing, the second because no
  // custom set is in use. Each leaves one message and an untouched editor.
  remap(true, true);
  remap(false, false);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0], "Cannot do it while BF is executing.");
  EXPECT_EQ(dialogs.messages[1],
            "You doesn't changed default Brainfuck instructions. You can change it using "
            "Preferences window!");
  EXPECT_EQ(changes.count(), 0);
  // toPlainText converts no-break spaces, so the expected text gets the same conversion.
  EXPECT_EQ(editor.toPlainText(), QString(text).replace(QChar(0xA0), QChar(' ')));

  remap(false, true);
  EXPECT_EQ(changes.count(), 1);
  // In raw text the document's line breaks appear as paragraph separators, not as newlines.
  EXPECT_EQ(editor.document()->toRawText(), QString("agbh") + QChar(0xA0) +
                                                QChar::ParagraphSeparator + "next line" +
                                                QChar::ParagraphSeparator);

  // Nothing left to replace: the editor is not touched again.
  remap(false, true);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(ConvFrmTest, ATextTooLargeToEditIsShownWholeWithExactCountsCopyAndSave) {
  // Lone CR line breaks, as the translators write them, and no break after the last line.
  std::string text;
  std::string saved;
  std::size_t lines = 0;
  // Both strings hold the same lines, text with CR as input and saved with CR LF as the expected
  // result. The loop measures the CR LF form, which is one byte longer for each line.
  while (saved.size() <= TfrmConv::kEditableBytes) {
    const std::string line = "  line " + std::to_string(lines++) + "\xA0";
    text += line + "\r";
    saved += line + "\r\n";
  }
  text += "}";
  saved += "}";
  // The closing brace has no break after it but still counts as a line.
  ++lines;
  frm.SetCode(text);
  frm.show();
  // Above the editable limit the view takes the editor's place, and counts, copying and saving
  // must work from it just the same.
  EXPECT_TRUE(frm.vwCode->isVisible());
  EXPECT_FALSE(frm.mmCode->isVisible());
  EXPECT_EQ(frm.StatusPanelText(0), QString::number(saved.size()) + " bytes");
  EXPECT_EQ(frm.StatusPanelText(1), QString::number(lines) + " lines");
  EXPECT_EQ(frm.vwCode->RowCount(), static_cast<std::int64_t>(lines));
  // Rows and line numbers both start at 0, so row 1 is the second line and its text comes without
  // the break.
  EXPECT_EQ(frm.vwCode->RowText(1), QString("  line 1") + QChar(0xA0));
  EXPECT_EQ(frm.CodeBytes(), saved);

  QTest::mouseClick(frm.btnCopyAll, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), DecodeAnsi(saved));

  QTemporaryDir dir;
  const QString path = dir.filePath("big.c");
  dialogs.saveFileNames.push_back(path);
  QTest::mouseClick(frm.btnSaveToFile, Qt::LeftButton);
  EXPECT_TRUE(dialogs.errors.empty());
  // Comparing inside EXPECT_TRUE keeps a failure from printing both large texts.
  EXPECT_TRUE(ReadAll(path).toStdString() == saved);

  // A small text is edited as usual, and the large one's bytes are gone.
  frm.SetCode("abc\r");
  EXPECT_TRUE(frm.mmCode->isVisible());
  EXPECT_FALSE(frm.vwCode->isVisible());
  EXPECT_TRUE(frm.vwCode->Bytes().empty());
  EXPECT_EQ(frm.StatusPanelText(0), "5 bytes");
  EXPECT_EQ(frm.StatusPanelText(1), "1 lines");
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
