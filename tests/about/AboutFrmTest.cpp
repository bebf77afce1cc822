#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "about/AboutFrm.h"
#include "about/ReferenceLinks.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

TEST(About, BrainfuckOpensBothPagesInOrderEveryTime) {
  FakeDialogService dialogs;
  OpenBrainfuckPages(dialogs);
  OpenBrainfuckPages(dialogs);
  const std::vector<QUrl> expected = {
      QUrl("https://esolangs.org/wiki/Brainfuck"), QUrl("https://en.wikipedia.org/wiki/Brainfuck"),
      QUrl("https://esolangs.org/wiki/Brainfuck"), QUrl("https://en.wikipedia.org/wiki/Brainfuck")};
  EXPECT_EQ(dialogs.openedUrls, expected);
}

TEST(About, LinksOpenTheirCaptionsAndLeaveTheBoxOpen) {
  FakeDialogService dialogs;
  TfrmAbout box(dialogs);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.lblHomePage->text(), "https://tapewright.example.org/");
  EXPECT_EQ(box.StaticText2->text(), "mailto:tapewright@example.org");
  EXPECT_EQ(box.lblHomePage->toolTip(), "homepage");
  EXPECT_EQ(box.StaticText2->toolTip(), "e-mail");

  QTest::mouseClick(box.lblHomePage, Qt::LeftButton);
  QTest::mouseClick(box.StaticText2, Qt::LeftButton);
  ASSERT_EQ(dialogs.openedUrls.size(), 2u);
  EXPECT_EQ(dialogs.openedUrls[0], QUrl("https://tapewright.example.org/"));
  EXPECT_EQ(dialogs.openedUrls[1].scheme(), "mailto");
  EXPECT_EQ(dialogs.openedUrls[1].path(), "tapewright@example.org");
  EXPECT_TRUE(box.isVisible());

  // Clicking the credits or another button does nothing.
  QTest::mouseClick(box.stMain, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(box.lblHomePage, Qt::RightButton);
  EXPECT_EQ(dialogs.openedUrls.size(), 2u);
}

TEST(About, CreatedOnceAndHiddenBetweenShowings) {
  FakeDialogService dialogs;
  QPointer<TfrmAbout> box = new TfrmAbout(dialogs);
  EXPECT_EQ(box->windowTitle(), "About...");
  const QString credits = box->stMain->text();
  EXPECT_TRUE(credits.startsWith(QStringLiteral("Tapewright " TW_PROJECT_VERSION "\n")))
      << credits.toStdString();
  EXPECT_TRUE(credits.contains("MIT licence"));
  EXPECT_EQ(QString(kAboutCredits).count("\r\r"), 2);  // three paragraphs
  // The links stand in the lower part of the credits' frame.
  for (QLabel* link : {box->lblHomePage, box->StaticText2}) {
    EXPECT_TRUE(box->stMain->geometry().contains(link->geometry()))
        << link->objectName().toStdString();
  }

  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
  EXPECT_TRUE(box->Button1->hasFocus());
  // Escape is no cancel key here; OK closes.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  QTest::mouseClick(box->Button1, Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  ASSERT_TRUE(box);

  // A later showing is the same box; a change made while it was hidden is still there, so
  // nothing set it up again.
  box->stMain->setText(credits + " (seen)");
  box->show();
  EXPECT_EQ(box->stMain->text(), credits + " (seen)");
  box->close();  // the window's close button
  EXPECT_FALSE(box->isVisible());
  ASSERT_TRUE(box);
  delete box;
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
