// A command that runs out of memory ends as its error message; the application goes on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "app/Application.h"

namespace tw {
namespace {

TEST(Application, AFailedCommandIsReportedAndTheApplicationGoesOn) {
  auto* app = static_cast<Application*>(QCoreApplication::instance());
  QStringList reports;
  app->SetErrorReporter([&](const QString& message) { reports << message; });

  // A handler of typed input that fails, as a command behind a key would.
  QLineEdit edit;
  edit.setText(QStringLiteral("kept"));
  edit.setCursorPosition(4);
  QObject::connect(&edit, &QLineEdit::textEdited, [](const QString& text) {
    if (text.endsWith('!')) throw std::bad_alloc();
  });
  QTest::keyClick(&edit, Qt::Key_Exclam);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0], "Not enough memory to complete the command.");
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(edit.text(), "kept!a");
  EXPECT_EQ(reports.size(), 1);

  // A timer's handler that fails with another error; later events are still delivered.
  bool later = false;
  QTimer::singleShot(0, [] { throw std::runtime_error("disk on fire"); });
  QTimer::singleShot(0, [&] { later = true; });
  QTest::qWait(50);
  ASSERT_EQ(reports.size(), 2);
  EXPECT_EQ(reports[1], "disk on fire");
  EXPECT_TRUE(later);
  app->SetErrorReporter(nullptr);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  tw::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
