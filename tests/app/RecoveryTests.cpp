// The copy of an unsaved text: written a little after a change, removed when the text is saved
// or given up, and offered at the next start after the program was killed.
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "app/MainFrm.h"
#include "source/SourceDocument.h"
#include "source/SourceFile.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

constexpr int kDelayMs = 100;

QStringList Copies(const QString& folder) {
  return QDir(folder).entryList({"*.unsaved"}, QDir::Files);
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True once `done` holds, false after `ms` of waiting with the events handled.
template <typename Done>
bool WaitFor(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

class RecoveryTest : public ::testing::Test {
 protected:
  QTemporaryDir settingsDir;
  QTemporaryDir stateDir;
  FakeDialogService dialogs;
  TfrmMain w{dialogs, std::filesystem::path(settingsDir.path().toStdString())};
  QString Ours() const { return stateDir.path() + "/" + Copies(stateDir.path()).value(0); }
};

TEST_F(RecoveryTest, AProgramKilledWhileItsTextWasUnsavedHasItOfferedAtTheNextStart) {
  const QString typed = "+[>,.<]";
  QProcess first;
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  first.start(QCoreApplication::applicationFilePath(), {"--type-and-wait", stateDir.path(), typed});
  ASSERT_TRUE(first.waitForStarted());
  const QString copy = stateDir.path() + QString("/%1.unsaved").arg(first.processId());
  EXPECT_TRUE(WaitFor([&] { return Read(copy) == typed.toLatin1(); }, 20000));
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished());
  EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

  // The next start.
  dialogs.yesNoCancelAnswers = {IDYES};
  w.Document().KeepRecoveryCopies(stateDir.path(), kDelayMs);
  w.Document().OfferRecoveredText();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(dialogs.questions[0].text.contains("a program never saved (7 bytes)"))
      << dialogs.questions[0].text.toStdString();
  EXPECT_EQ(w.SourceBytes(), typed.toStdString());
  EXPECT_TRUE(w.Document().Modified);
  EXPECT_TRUE(w.Document().FileName.isEmpty());
  // The dead program's copy is gone; this one keeps the text under its own name.
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_EQ(Copies(stateDir.path()), QStringList{QString("%1.unsaved").arg(getpid())});
}

TEST_F(RecoveryTest, RefusingTheOfferRemovesTheCopyAndCancelKeepsItForLater) {
  // A copy of a program that no longer runs, with the file it belonged to.
  QProcess gone;
  gone.start("true");
  ASSERT_TRUE(gone.waitForFinished());
  const QString base = stateDir.path() + QString("/%1").arg(gone.processId());
  for (const auto& [suffix, bytes] :
       {std::pair{".unsaved", QByteArray("+\r\n-", 4)}, std::pair{".name", QByteArray("/x/a.b")}}) {
    QFile f(base + suffix);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  w.Document().KeepRecoveryCopies(stateDir.path(), kDelayMs);
  dialogs.yesNoCancelAnswers = {IDCANCEL, IDNO};
  w.Document().OfferRecoveredText();
  EXPECT_TRUE(QFile::exists(base + ".unsaved"));
  EXPECT_TRUE(dialogs.questions.back().text.contains("a.b (4 bytes)"));
  w.Document().OfferRecoveredText();
  EXPECT_FALSE(QFile::exists(base + ".unsaved"));
  EXPECT_FALSE(QFile::exists(base + ".name"));
  EXPECT_EQ(w.SourceBytes(), "");
  EXPECT_FALSE(w.Document().Modified);
  w.Document().OfferRecoveredText();  // nothing left: no question
  EXPECT_EQ(dialogs.questions.size(), 2u);
}

// An owner that has exited but not yet been waited for by its parent stays in the process
// table as a zombie: it no longer runs, so its copy is offered; a running owner keeps its own.
TEST_F(RecoveryTest, AZombieOwnerCountsAsGoneAndALiveOwnerKeepsItsCopy) {
  QProcess live;
  live.start("sleep", {"30"});
  ASSERT_TRUE(live.waitForStarted());
  const pid_t zombie = fork();
  ASSERT_GE(zombie, 0);
  if (zombie == 0) _exit(0);
  const auto state = [](qint64 pid) {
    const QByteArray status = Read(QString("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("State:");
    return at < 0 ? QByteArray() : status.mid(at + 6).trimmed().left(1);
  };
  ASSERT_TRUE(WaitFor([&] { return state(zombie) == "Z"; }, 5000));
  for (const auto& [pid, text] : {std::pair{qint64{zombie}, QByteArray("+z")},
                                  std::pair{live.processId(), QByteArray("+l")}}) {
    QFile f(stateDir.path() + QString("/%1.unsaved").arg(pid));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  w.Document().KeepRecoveryCopies(stateDir.path(), kDelayMs);
  dialogs.yesNoCancelAnswers = {IDNO};
  w.Document().OfferRecoveredText();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(dialogs.questions[0].text.contains("(2 bytes)"))
      << dialogs.questions[0].text.toStdString();
  EXPECT_EQ(Copies(stateDir.path()), QStringList{QString("%1.unsaved").arg(live.processId())});
  w.Document().OfferRecoveredText();  // the live owner's copy is not offered
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(state(zombie), "Z");
  ::waitpid(zombie, nullptr, 0);
  live.kill();
  live.waitForFinished();
}

TEST_F(RecoveryTest, ACopyFollowsAChangeAndGoesWhenTheTextIsSavedOrGivenUp) {
  w.Document().KeepRecoveryCopies(stateDir.path(), kDelayMs);
  // Opened and unchanged: nothing is written.
  const QString file = settingsDir.path() + "/p.b";
  ASSERT_FALSE(SaveSourceFile(file, "+++").has_value());
  w.OpenFile(file);
  QTest::qWait(3 * kDelayMs);
  EXPECT_TRUE(Copies(stateDir.path()).isEmpty());

  w.Ui().mmInput->setFocus();
  CaretToEnd(*w.Ui().mmInput);
  QTest::keyClicks(w.Ui().mmInput, "-");
  ASSERT_TRUE(WaitFor([&] { return !Copies(stateDir.path()).isEmpty(); }, 5000));
  EXPECT_EQ(Read(Ours()), "+++-");
  EXPECT_EQ(Read(Ours().replace(".unsaved", ".name")), file.toUtf8());

  w.Save1Click();
  EXPECT_TRUE(Copies(stateDir.path()).isEmpty());

  // Closed without saving.
  QTest::keyClicks(w.Ui().mmInput, ".");
  ASSERT_TRUE(WaitFor([&] { return !Copies(stateDir.path()).isEmpty(); }, 5000));
  dialogs.yesNoCancelAnswers = {IDNO};
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(Copies(stateDir.path()).isEmpty());

  // New after a change, answered No.
  QTest::keyClicks(w.Ui().mmInput, ",");
  ASSERT_TRUE(WaitFor([&] { return !Copies(stateDir.path()).isEmpty(); }, 5000));
  dialogs.yesNoCancelAnswers = {IDNO};
  w.New1Click();
  QTest::qWait(3 * kDelayMs);
  EXPECT_TRUE(Copies(stateDir.path()).isEmpty());
  // This program's own copy is never offered to itself.
  QTest::keyClicks(w.Ui().mmInput, "]");
  ASSERT_TRUE(WaitFor([&] { return !Copies(stateDir.path()).isEmpty(); }, 5000));
  w.Document().OfferRecoveredText();
  EXPECT_TRUE(dialogs.questions.size() == 2u);
  EXPECT_TRUE(dialogs.AllAnswered());
}

// The first start of the kill test: types, then waits to be killed.
int TypeAndWait(const QString& folder, const QString& text) {
  FakeDialogService dialogs;
  QTemporaryDir settingsDir;
  TfrmMain w(dialogs, std::filesystem::path(settingsDir.path().toStdString()));
  w.Document().KeepRecoveryCopies(folder, kDelayMs);
  w.show();
  w.Ui().mmInput->setFocus();
  QTest::keyClicks(w.Ui().mmInput, text);
  return QApplication::exec();
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 4 && args[1] == "--type-and-wait") return tw::TypeAndWait(args[2], args[3]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
