// The editor over pieces, alone: typing and the code page, undo, selection, clipboard, keys,
// composed characters, instruction colours and bracket partners.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/QtTestMain.h"
#include "textview/EditView.h"

namespace tw {
namespace {

class EditViewTest : public ::testing::Test {
 protected:
  EditViewTest() {
    view.setFont(QFont("Courier New", 8));
    view.resize(400, 200);
    view.show();
    view.setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Whether the viewport shows `colour` (glyph edges are smoothed, so nearly that colour).
  bool Painted(const QColor& colour) {
    const QImage shot = view.viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <
            40)
          return true;
      }
    }
    return false;
  }
  EditView view;
};

TEST_F(EditViewTest, TypingEnterAndBackspaceWorkOnBytesWithCrLfBreaks) {
  QTest::keyClicks(&view, "+>");
  QTest::keyClick(&view, Qt::Key_Return);
  QTest::keyClicks(&view, "-");
  EXPECT_EQ(view.Bytes(), "+>\r\n-");
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::keyClick(&view, Qt::Key_Backspace);  // the whole break
  EXPECT_EQ(view.Bytes(), "+>-");
  EXPECT_EQ(view.Caret(), 2u);
  QTest::keyClick(&view, Qt::Key_Delete);
  EXPECT_EQ(view.Bytes(), "+>");
  // A character of the code page becomes its byte; one without is refused whole.
  QSignalSpy refused(&view, &EditView::CharacterRefused);
  view.InsertText(QString::fromUtf8("\u20ac"));
  view.InsertText(QString::fromUtf8("a\u0142b"));
  EXPECT_EQ(view.Bytes(), "+>\x80");
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused[0][0].value<QChar>(), QChar(0x142));
  // Alt, Meta or Ctrl with a letter types nothing.
  for (const auto mods : {Qt::AltModifier, Qt::MetaModifier, Qt::ControlModifier})
    QTest::keyClick(&view, Qt::Key_F, mods);
  EXPECT_EQ(view.Bytes(), "+>\x80");
  view.SetReadOnly(true);
  QTest::keyClicks(&view, "++");
  QTest::keyClick(&view, Qt::Key_Backspace);
  EXPECT_EQ(view.Bytes(), "+>\x80");
}

TEST_F(EditViewTest, UndoReversesTheLastEditAndASecondUndoRestoresIt) {
  view.SetBytes("[-]");
  QTest::keyClick(&view, Qt::Key_End);
  QSignalSpy changes(&view, &EditView::Changed);
  QTest::keyClicks(&view, ">>+");  // one run of typing is one edit
  QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view.Bytes(), "[-]");
  QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(view.Bytes(), "[-]>>+");
  ASSERT_EQ(changes.size(), 5);
  EXPECT_EQ(changes[3], (QList<QVariant>{QVariant::fromValue<std::size_t>(3),
                                         QVariant::fromValue<std::size_t>(3),
                                         QVariant::fromValue<std::size_t>(0)}));
  // A selection replaced is one edit too.
  view.SetSelection(0, 3);
  QTest::keyClicks(&view, ".");
  EXPECT_EQ(view.Bytes(), ".>>+");
  view.Undo();
  EXPECT_EQ(view.Bytes(), "[-]>>+");
}

TEST_F(EditViewTest, KeysAndTheMouseSelectAndTheClipboardCarriesTheText) {
  view.SetBytes("+++\r\n>>>>\r\n-");
  QTest::keyClick(&view, Qt::Key_Down);
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedBytes(), ">>>>");
  view.SetSelection(0, 0);
  QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedBytes(), "+++\r\n>");
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "+++\r\n>");
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view.Bytes(), "+++\r\n>>>>\r\n-+++\r\n>");
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.SelectedBytes(), view.Bytes());
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  // A drag from the first row to the third.
  const QFontMetrics fm(view.font());
  const int row = fm.lineSpacing();
  QTest::mousePress(view.viewport(), Qt::LeftButton, {},
                    QPoint(4 + fm.horizontalAdvance('+'), row / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(4, 2 * row + row / 2),
                   view.viewport()->mapToGlobal(QPointF(4, 2 * row + row / 2)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(4, 2 * row + row / 2));
  EXPECT_EQ(view.SelectedBytes(), "++\r\n>>>>\r\n");
}

TEST_F(EditViewTest, AComposedCharacterArrivesAsOneByte) {
  QInputMethodEvent preedit(QStringLiteral("^"), {});
  QApplication::sendEvent(&view, &preedit);
  EXPECT_EQ(view.Bytes(), "");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\u00ea"));
  QApplication::sendEvent(&view, &commit);
  EXPECT_EQ(view.Bytes(), "\xea");
}

TEST_F(EditViewTest, InstructionsAreColouredByKindAndRecolouredWhenTheSetChanges) {
  view.setFont(QFont("Courier New", 24));  // glyphs with solid middles
  view.SetBytes("+>.[ab");
  EXPECT_EQ(view.InkOf('+'), EditView::kValueColour);
  EXPECT_EQ(view.InkOf('>'), EditView::kPointerColour);
  EXPECT_EQ(view.InkOf('.'), EditView::kInputOutputColour);
  EXPECT_EQ(view.InkOf('['), EditView::kLoopColour);
  EXPECT_EQ(view.InkOf('a'), EditView::kCommentColour);
  EXPECT_TRUE(Painted(EditView::kValueColour));
  EXPECT_TRUE(Painted(EditView::kLoopColour));
  view.SetInstructions({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  EXPECT_EQ(view.InkOf('+'), EditView::kCommentColour);
  EXPECT_EQ(view.InkOf('a'), EditView::kValueColour);
  EXPECT_FALSE(Painted(EditView::kLoopColour));
  EXPECT_TRUE(Painted(EditView::kValueColour));
}

TEST_F(EditViewTest, TheBracketBesideTheCaretShowsItsPartnerAcrossAMegabyteLine) {
  std::string line = "[";
  while (line.size() < (1u << 20)) line += "+>[-]<";
  line += "]+";
  view.SetBytes(line);
  ASSERT_TRUE(view.ShownBracket());
  EXPECT_EQ(view.ShownBracket()->partner, line.size() - 2);
  EXPECT_TRUE(Painted(EditView::kPartnerColour));
  QTest::keyClick(&view, Qt::Key_End);
  QTest::keyClick(&view, Qt::Key_Left);  // right of the last bracket
  ASSERT_TRUE(view.ShownBracket());
  EXPECT_EQ(view.ShownBracket()->bracket, line.size() - 2);
  EXPECT_EQ(view.ShownBracket()->partner, 0u);
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::keyClick(&view, Qt::Key_Delete);  // the last bracket goes: the first has none
  view.SetSelection(1, 1);
  ASSERT_TRUE(view.ShownBracket());
  EXPECT_FALSE(view.ShownBracket()->partner);
  EXPECT_TRUE(Painted(EditView::kUnmatchedColour));
  view.SetSelection(2, 2);  // between + and >: no bracket beside
  EXPECT_FALSE(view.ShownBracket());
}

TEST_F(EditViewTest, BracketsWithoutAPartnerAreMarkedAwayFromTheCaretAndFollowEdits) {
  // A megabyte of matched loops before them, so that the marks come from the index.
  std::string text;
  while (text.size() < (1u << 20)) text += "+[->+<]\r\n";
  view.SetBytes(text + "]+[-\r\n++");
  const std::size_t close = text.size(), open = text.size() + 2;
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  ASSERT_FALSE(view.ShownBracket());  // the caret is beside neither
  EXPECT_EQ(view.UnmatchedBrackets(0, view.Text().Size()), (std::vector<std::size_t>{close, open}));
  EXPECT_TRUE(Painted(EditView::kUnmatchedColour));
  QTest::keyClick(&view, Qt::Key_BracketRight);  // closes the open one
  EXPECT_EQ(view.UnmatchedBrackets(0, view.Text().Size()), std::vector<std::size_t>{close});
  view.Undo();
  EXPECT_EQ(view.UnmatchedBrackets(0, view.Text().Size()), (std::vector<std::size_t>{close, open}));
  // In other instruction characters these are comments: nothing is marked.
  view.SetInstructions({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  EXPECT_TRUE(view.UnmatchedBrackets(0, view.Text().Size()).empty());
  EXPECT_FALSE(Painted(EditView::kUnmatchedColour));
}

TEST_F(EditViewTest, DroppedTextGoesWhereItFallsAndMarksShowUnderTheSelection) {
  view.SetBytes("++++\r\n----");
  const QFontMetrics fm(view.font());
  QMimeData data;
  data.setText(">>");
  const QPointF at(4 + 2 * fm.horizontalAdvance('+'), fm.lineSpacing() + 2);  // line 2, column 2
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(view.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(view.viewport(), &drop);
  EXPECT_EQ(view.Bytes(), "++++\r\n-->>--");
  data.setText(QString::fromUtf8("\u0142"));  // refused like typing
  QApplication::sendEvent(view.viewport(), &drop);
  EXPECT_EQ(view.Bytes(), "++++\r\n-->>--");

  view.setFont(QFont("Courier New", 24));
  view.SetMarks({1, 7});
  EXPECT_TRUE(Painted(EditView::kMarkColour));
  view.SetMarks({});
  EXPECT_FALSE(Painted(EditView::kMarkColour));
}

// Runs of one colour are drawn as text but placed by whole columns, so a glyph must advance
// exactly one column: a font whose advance is fractional once left a gap before every coloured
// instruction that followed a long comment ("www .clifford"), or drew over it.
TEST_F(EditViewTest, ALongCommentTakesExactlyItsColumns) {
  for (const qreal points : {7.0, 8.0, 9.0, 11.0, 13.0}) {
    QFont font("Courier New");
    font.setPointSizeF(points);
    view.setFont(font);
    const int columns = 40;
    view.resize(800, 200);  // the whole row on screen
    view.SetBytes(std::string(columns, 'w'));
    const QImage shot = view.viewport()->grab().toImage();
    const QFontMetrics fm(font);
    const int column = fm.horizontalAdvance(QLatin1Char('M'));
    int left = shot.width();
    int right = -1;
    for (int y = 0; y < fm.lineSpacing() && y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixelColor(x, y).lightness() >= 200) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    ASSERT_GE(right, left) << points;
    // From the first glyph's ink to the last one's: 39 columns and most of one more.
    EXPECT_GT(right - left, (columns - 2) * column) << points << " pt";
    EXPECT_LE(right - left, columns * column) << points << " pt";
  }
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
