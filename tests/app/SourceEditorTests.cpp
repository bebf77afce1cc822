// The source editor on its own: how its rows lie and which keys type.
#include <QScrollBar>
#include <QTest>

#include "tests/support/QtTestMain.h"
#include "textview/EditView.h"

namespace tw {
namespace {

class SourceEditorTest : public ::testing::Test {
 protected:
  SourceEditorTest() {
    editor.setFont(QFont("Courier New", 8));
    editor.resize(300, 200);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
  }
  EditView editor;
};

// A program has no words: a long line is one row scrolled sideways whatever its characters, so
// long lines cost no search for break points.
TEST_F(SourceEditorTest, LongLinesStayOneRowWhateverTheCharacters) {
  const int charWidth = QFontMetrics(editor.font()).horizontalAdvance('x');
  ASSERT_GT(charWidth, 0);
  const int row = editor.viewport()->width() / charWidth;
  ASSERT_GT(row, 10);
  const QString word = QString(row * 3 / 4, '+') + ' ';
  const QString comment = QString(row * 3 / 4, 'a') + ", ";
  for (const QString& unit : {QString("+>"), word, comment, "[-]" + word}) {
    SCOPED_TRACE(unit.toStdString());
    QString line;
    while (line.size() < 2000) line += unit;
    editor.SetBytes(line.toStdString());
    EXPECT_EQ(editor.Text().LineCount(), 1u);
    // The whole line can be scrolled into sight.
    EXPECT_GE(editor.horizontalScrollBar()->maximum() + editor.viewport()->width(),
              static_cast<int>(line.size()) * charWidth);
  }
  // A short line needs no scrolling.
  editor.SetBytes("+++[>+<-]");
  EXPECT_EQ(editor.Text().LineCount(), 1u);
  EXPECT_EQ(editor.horizontalScrollBar()->maximum(), 0);
}

TEST_F(SourceEditorTest, AltWithAKeyTypesNothing) {
  editor.SetBytes("+");
  editor.SetSelection(1, 1);
  editor.setFocus();
  for (const Qt::KeyboardModifiers mods :
       {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier,
        Qt::KeyboardModifiers(Qt::MetaModifier)}) {
    QTest::keyClick(&editor, Qt::Key_F, mods);
    QTest::keyClick(&editor, Qt::Key_Plus, mods);
  }
  EXPECT_EQ(editor.Bytes(), "+");
  EXPECT_FALSE(editor.Text().CanUndo());
  QTest::keyClick(&editor, Qt::Key_Minus);
  EXPECT_EQ(editor.Bytes(), "+-");
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
