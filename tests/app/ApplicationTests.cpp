// A command that runs out of memory ends as its error message; the application goes on.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "app/Application.h"

namespace tw {
namespace {

// A command handler that fails: it runs out of memory on the event that asks for it.
class FailingCommand final : public QObject {
 public:
  static inline const QEvent::Type kRun = static_cast<QEvent::Type>(QEvent::User + 1);
  int runs = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != kRun) return QObject::event(e);
    if (++runs == 1) throw std::bad_alloc();
    return true;
  }
};

TEST(Application, AFailedCommandIsReportedAndTheApplicationGoesOn) {
  auto* app = static_cast<Application*>(QCoreApplication::instance());
  QStringList reports;
  app->SetErrorReporter([&](const QString& message) { reports << message; });

  // Delivered the way the window's commands are: as events through the application object.
  FailingCommand command;
  QEvent first(FailingCommand::kRun);
  QCoreApplication::sendEvent(&command, &first);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0], "Not enough memory to complete the command.");
  QEvent second(FailingCommand::kRun);
  EXPECT_TRUE(QCoreApplication::sendEvent(&command, &second));
  EXPECT_EQ(command.runs, 2);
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
