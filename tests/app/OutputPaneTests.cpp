// The output pane as a view over its bytes: the rows it shows, breaking at its width,
// following the end, selection, and the window's Copy all, Save to file and Clear over more
// output than the display keeps.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include "app/InputPanel.h"
#include "app/MainFrm.h"
#include "app/OutputPane.h"
#include "app/OutputPaneMenu.h"
#include "source/AnsiCodec.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

QStringList Rows(const OutputPane& pane) {
  QStringList rows;
  for (std::int64_t i = 0; i < pane.RowCount(); ++i) rows << pane.RowText(i);
  return rows;
}

class OutputPaneTest : public ::testing::Test {
 protected:
  OutputPaneTest() {
    pane.setFont(QFont("Courier New", 8));
    pane.resize(300, 120);
    pane.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
  }
  OutputPane pane;
};

TEST_F(OutputPaneTest, ACrLfPairSplitBetweenTwoAppendsIsOneLineBreak) {
  pane.Append("ab\r");
  pane.ShowPending();
  pane.Append("\ncd\r\n");
  pane.ShowPending();
  EXPECT_EQ(Rows(pane), QStringList({"ab", "cd", ""}));
  EXPECT_EQ(pane.Text(), "ab\r\ncd\r\n");
}

TEST_F(OutputPaneTest, ControlCharactersShowAsTheirPicturesInAFontThatHasThem) {
  pane.Append(std::string("a\0b\x01\x1b\x7f\t\xa0z", 9));
  pane.ShowPending();
  const QString pictures =
      QString(QChar(0x2400)) + QChar(0x2401) + QChar(0x241B) + QChar(0x2421) + QChar(0x2409);
  EXPECT_EQ(Rows(pane),
            QStringList({"a" + pictures.left(1) + "b" + pictures.mid(1) + QChar(0xA0) + "z"}));
  // Every picture comes out as a real glyph (glyph 0 is the empty box of a missing one), from
  // the pane's font or an installed font that stands in for it.
  QTextLayout layout(pictures, pane.font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    for (const quint32 glyph : run.glyphIndexes()) {
      EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();
      ++glyphs;
    }
  }
  EXPECT_EQ(glyphs, pictures.size());
}

// At the designed 8 pt a control picture glyph is a few pixels of diagonal letters; the pane
// draws the name in a box of its own, high as the row and as wide as the name needs.
TEST_F(OutputPaneTest, ControlCharactersAreLegibleBoxesAtTheDesignedSize) {
  const QFontMetrics fm(pane.font());
  const int charWidth = fm.horizontalAdvance('M');
  auto picture = [&](char byte) {
    pane.Clear();
    pane.Append(std::string(1, byte) + "\r\n");
    pane.ShowPending();
    const QImage shot = pane.viewport()->grab().toImage();
    return shot.copy(0, 0, shot.width(), fm.lineSpacing());
  };
  for (const char byte : {'\0', '\x1b', '\x7f'}) {
    SCOPED_TRACE(int(byte));
    const QImage row = picture(byte);
    QRect ink;
    int dark = 0;
    int light = 0;
    for (int y = 0; y < row.height(); ++y) {
      for (int x = 0; x < row.width(); ++x) {
        const int gray = qGray(row.pixel(x, y));
        if (gray < 128) {
          ink |= QRect(x, y, 1, 1);
          ++dark;
        }
      }
    }
    // Light letters inside the dark box.
    for (int y = ink.top(); y <= ink.bottom(); ++y)
      for (int x = ink.left(); x <= ink.right(); ++x) light += qGray(row.pixel(x, y)) > 160;
    EXPECT_GE(ink.width(), 2 * charWidth);
    EXPECT_GE(ink.height(), fm.lineSpacing() * 2 / 3);
    EXPECT_GE(light, 12);
    EXPECT_GE(dark, ink.width() * ink.height() / 3);
  }
  EXPECT_NE(picture('\0'), picture('\x1b'));
}

TEST_F(OutputPaneTest, ALineLongerThanTheWidthIsBrokenForDisplayOnly) {
  const std::string line(1000, 'x');
  pane.Append(line + "\r\nend");
  pane.ShowPending();
  const int columns = pane.Columns();
  ASSERT_GT(columns, 10);
  ASSERT_LT(columns, 1000);
  QStringList rows = Rows(pane);
  ASSERT_EQ(rows.size(), (1000 + columns - 1) / columns + 1);
  EXPECT_EQ(rows.takeLast(), "end");
  const QFontMetrics fm(pane.font());
  for (const QString& row : rows) {
    EXPECT_LE(row.size(), columns);
    EXPECT_LE(fm.horizontalAdvance(row), pane.viewport()->width());
  }
  EXPECT_EQ(rows.join(""), QString::fromStdString(line));

  // A narrower pane breaks the same text into more rows; the text stays as it was.
  pane.resize(150, 120);
  QApplication::processEvents();
  EXPECT_LT(pane.Columns(), columns);
  rows = Rows(pane);
  EXPECT_EQ(rows.size(), (1000 + pane.Columns() - 1) / pane.Columns() + 1);
  rows.removeLast();
  EXPECT_EQ(rows.join(""), QString::fromStdString(line));
  EXPECT_EQ(pane.Text(), line + "\r\nend");
}

TEST_F(OutputPaneTest, FollowsTheEndUnlessScrolledBack) {
  QScrollBar* bar = pane.verticalScrollBar();
  for (int i = 0; i < 500; ++i) pane.Append("line " + std::to_string(i) + "\r\n");
  pane.ShowPending();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(pane.FirstVisibleRow() + pane.VisibleRows(), pane.RowCount());

  bar->setValue(10);
  pane.Append("more\r\n");
  pane.ShowPending();
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(pane.RowText(pane.FirstVisibleRow()), "line 10");

  bar->setValue(bar->maximum());
  pane.Append("last");
  pane.ShowPending();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(pane.RowText(pane.RowCount() - 1), "last");
}

TEST_F(OutputPaneTest, DraggingSelectsAPartAndCtrlCCopiesIt) {
  pane.Append("hello\r\nworld\r\n");
  pane.ShowPending();
  pane.verticalScrollBar()->setValue(0);
  const QFontMetrics fm(pane.font());
  const int w = fm.horizontalAdvance('M');
  const int h = fm.lineSpacing();
  // Character boundaries: the left margin, then one character width each.
  auto at = [&](int column, int row) { return QPoint(4 + column * w + 1, row * h + h / 2); };
  QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, at(2, 0));
  QMouseEvent move(QEvent::MouseMove, at(3, 1), pane.viewport()->mapToGlobal(at(3, 1)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pane.viewport(), &move);
  QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, at(3, 1));
  EXPECT_EQ(pane.SelectionStart(), 2u);
  EXPECT_EQ(pane.SelectionEnd(), 10u);
  QApplication::clipboard()->setText("old");
  pane.setFocus();
  QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "llo\r\nwor");
}

class OutputPaneInWindowTest : public ::testing::Test {
 protected:
  FakeDialogService dialogs;
  QTemporaryDir settingsDir;
  TfrmMain w{dialogs, std::filesystem::path(settingsDir.path().toStdString())};
};

// A program that prints the given bytes, one cell reused.
std::string Printing(const std::string& bytes) {
  std::string program;
  for (char b : bytes) program += "[-]" + std::string(static_cast<unsigned char>(b), '+') + ".";
  return program;
}

TEST_F(OutputPaneInWindowTest, ACrThatEndsOneBatchAndAnLfThatBeginsTheNextGiveTwoBreaks) {
  // The 66th character forces out the first 65, which end with the CR.
  w.resize(1200, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.SetSourceBytes(Printing(std::string(64, 'a') + "\r\nb"));
  w.btnRunClick();
  EXPECT_EQ(w.Ui().mmOutput->Text(), std::string(64, 'a') + "\r\n\r\nb");
  w.Ui().mmOutput->ShowPending();
  EXPECT_EQ(Rows(*w.Ui().mmOutput), QStringList({QString(64, 'a'), "", "b"}));
}

TEST_F(OutputPaneInWindowTest, CopyAllAndSaveTakeEverythingAfterMoreThanTheViewKeeps) {
  std::string all;
  const std::size_t lines = OutputPane::kMaxDisplayRows + OutputPane::kMaxDisplayRows / 2;
  std::string batch;
  for (std::size_t i = 0; i < lines; ++i) {
    batch += std::to_string(i) + (i % 7 == 0 ? std::string(1, '\0') : "") + "\r\n";
    if (batch.size() > 60) {
      ASSERT_TRUE(w.Ui().mmOutput->Append(batch));
      all += batch;
      batch.clear();
    }
  }
  ASSERT_TRUE(w.Ui().mmOutput->Append(batch));
  all += batch;
  w.Ui().mmOutput->ShowPending();
  // The display forgot the oldest rows; the last ones are there.
  EXPECT_LE(static_cast<std::size_t>(w.Ui().mmOutput->RowCount()),
            OutputPane::kMaxDisplayRows + OutputPane::kMaxDisplayRows / 4);
  EXPECT_NE(w.Ui().mmOutput->RowText(0), "0" + QString(QChar(0x2400)));
  EXPECT_EQ(w.Ui().mmOutput->RowText(w.Ui().mmOutput->RowCount() - 2), QString::number(lines - 1));

  w.OutputMenu().Copyall1Click();
  EXPECT_EQ(QApplication::clipboard()->text(), DecodeAnsi(all));

  QTemporaryDir dir;
  const QString path = dir.filePath("out.txt");
  dialogs.saveFileNames.push_back(path);
  w.OutputMenu().Savetofile1Click();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().toStdString() == all);
}

TEST_F(OutputPaneInWindowTest, ClearDuringARunEmptiesThePaneAndLaterOutputStillComes) {
  w.SetSourceBytes(Printing("ab") + ",.");
  w.btnRunClick();  // waits for input with "ab" shown
  ASSERT_TRUE(w.Ui().pnInputControls->isVisibleTo(&w));
  w.Ui().mmOutput->SelectAll();
  w.OutputMenu().Clear1Click();
  EXPECT_EQ(w.Ui().mmOutput->Text(), "");
  EXPECT_EQ(Rows(*w.Ui().mmOutput), QStringList({""}));
  EXPECT_EQ(w.Ui().mmOutput->SelectionEnd(), 0u);
  w.Ui().pnInputControls->edtEnterText->setText("c");
  w.Ui().pnInputControls->btnEnterCharClick();
  EXPECT_FALSE(w.Machine().Executing);
  EXPECT_EQ(w.Ui().mmOutput->Text(), "c");
  w.Ui().mmOutput->ShowPending();
  EXPECT_EQ(Rows(*w.Ui().mmOutput), QStringList({"c"}));
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
