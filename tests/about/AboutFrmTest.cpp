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
  OpenBrainfuckPages(dialogs, nullptr);
  OpenBrainfuckPages(dialogs, nullptr);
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

TEST(About, ALinkThatCannotOpenIsReported) {
  FakeDialogService dialogs;
  dialogs.urlsOpen = false;
  TfrmAbout box(dialogs);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QTest::mouseClick(box.lblHomePage, Qt::LeftButton);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("https://tapewright.example.org/"));
  EXPECT_TRUE(box.isVisible());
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

// Enter on the focused OK and Escape close the box, as in any dialog; OK is still not the
// default button, so Enter elsewhere in the box does nothing.
TEST(About, EnterOnOkAndEscapeClose) {
  FakeDialogService dialogs;
  TfrmAbout box(dialogs);
  EXPECT_FALSE(box.Button1->isDefault());
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    ASSERT_TRUE(box.Button1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
    EXPECT_FALSE(box.isVisible());
  }
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  box.stMain->setFocusPolicy(Qt::StrongFocus);
  box.stMain->setFocus();
  ASSERT_TRUE(box.stMain->hasFocus());
  EXPECT_FALSE(box.Button1->isDefault());
  QTest::keyClick(box.stMain, Qt::Key_Return);
  EXPECT_TRUE(box.isVisible());
  box.close();
}

// Every showing, the first one too, centres the box's client area on the main window's.
TEST(About, EveryShowingIsCentredOverTheMainWindow) {
  FakeDialogService dialogs;
  QWidget owner;
  owner.setGeometry(230, 102, 691, 530);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  TfrmAbout box(dialogs, &owner);
  for (const QPoint at : {QPoint(230, 102), QPoint(230, 102), QPoint(40, 60)}) {
    owner.move(at);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint ownerCentre = owner.mapToGlobal(owner.rect().center());
    const QPoint boxCentre = box.mapToGlobal(box.rect().center());
    EXPECT_LE((ownerCentre - boxCentre).manhattanLength(), 2)
        << "owner " << ownerCentre.x() << "," << ownerCentre.y() << " box " << boxCentre.x() << ","
        << boxCentre.y();
    EXPECT_EQ(box.size(), QSize(312, 164));
    box.Button1Click();
    EXPECT_FALSE(box.isVisible());
  }
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
