// The source editor on its own: how its rows break and which keys type.
#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/SourceEditor.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

class SourceEditorTest : public ::testing::Test {
 protected:
  SourceEditorTest() {
    editor.setFont(QFont("Courier New", 8));
    editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor.resize(300, 200);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
  }
  // Characters in each row of the first line.
  std::vector<int> RowLengths() {
    QTextLayout* layout = editor.document()->firstBlock().layout();
    std::vector<int> rows;
    for (int i = 0; i < layout->lineCount(); ++i) rows.push_back(layout->lineAt(i).textLength());
    return rows;
  }
  SourceEditor editor;
};

// A program has no words: a row is filled to the width even where a space or a bracket would
// have offered a break a little earlier, so long lines cost no search for break points.
TEST_F(SourceEditorTest, LongLinesBreakAtTheWidthWhateverTheCharacters) {
  editor.setPlainText(QString(2000, 'x'));
  const int width = RowLengths().front();
  ASSERT_GT(width, 10);
  // Words of three quarters of a row: a break at a word would leave a quarter empty.
  const QString word = QString(width * 3 / 4, '+') + ' ';
  const QString comment = QString(width * 3 / 4, 'a') + ", ";
  for (const QString& unit : {QString("+>"), word, comment, "[-]" + word}) {
    SCOPED_TRACE(unit.toStdString());
    QString line;
    while (line.size() < 2000) line += unit;
    editor.setPlainText(line);
    const std::vector<int> rows = RowLengths();
    ASSERT_GT(rows.size(), 3u);
    // A space at the end of a row may hang beyond the width, as in any editor.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_GE(rows[i], width) << "row " << i;
      EXPECT_LE(rows[i], width + 1) << "row " << i;
    }
  }
  // A short line stays one row.
  editor.setPlainText("+++[>+<-]");
  EXPECT_EQ(RowLengths(), std::vector<int>{9});
}

TEST_F(SourceEditorTest, AltWithAKeyTypesNothing) {
  editor.setPlainText("+");
  editor.moveCursor(QTextCursor::End);
  editor.setFocus();
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier,
        Qt::KeyboardModifiers(Qt::MetaModifier)}) {
    QTest::keyClick(&editor, Qt::Key_F, mods);
    QTest::keyClick(&editor, Qt::Key_Plus, mods);
  }
  EXPECT_EQ(editor.toPlainText(), "+");
  EXPECT_FALSE(editor.document()->isUndoAvailable());
  QTest::keyClick(&editor, Qt::Key_Minus);
  EXPECT_EQ(editor.toPlainText(), "+-");
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
