// Runs the tw companion's strip and random subcommands as a user would.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "machine/RandomSource.h"
#include "source/SourceTools.h"

namespace tw {
namespace {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end and collects both output streams as raw bytes. A crash is reported
// as exit code -1, which no test here expects, so it can't pass for an ordinary exit.
Outcome Tw(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral(TW_EXE), args);
  EXPECT_TRUE(process.waitForFinished(20000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

TEST(TwRandom, PrintsTheProgramsOfAFreshStart) {
  const Outcome one = Tw({"random"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  // The count includes the final line feed, so the program itself has 262 characters.
  ASSERT_EQ(one.out.size(), 263u);
  EXPECT_EQ(one.out.substr(0, 6), "++.--[");
  EXPECT_EQ(one.out.back(), '\n');

  const Outcome three = Tw({"random", "3"});
  ASSERT_EQ(three.exitCode, 0) << three.err;
  // One source serves all three calls, since each program continues the random sequence where the
  // last one stopped. A new source per call would repeat the first program.
  RandomSource random;
  std::string expected;
  for (int i = 0; i < 3; ++i) expected += GenerateRandomBfCode(random, DefaultInstructions) + "\n";
  EXPECT_EQ(three.out, expected);
  EXPECT_EQ(three.out.substr(0, one.out.size()), one.out);

  const Outcome letters = Tw({"random", "--instructions", "abcdefgh", "2"});
  ASSERT_EQ(letters.exitCode, 0) << letters.err;
  RandomSource again;
  const InstructionSet set{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  // Drawn in a statement of its own because the order of two calls within one sum is not fixed.
  const std::string first = GenerateRandomBfCode(again, set);
  EXPECT_EQ(letters.out, first + "\n" + GenerateRandomBfCode(again, set) + "\n");

  // Zero is a valid count and prints nothing, not even a line feed.
  EXPECT_EQ(Tw({"random", "0"}).out, "");
}

TEST(TwStrip, PrintsTheInstructionsOfTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("hello world.b");
  {
    // The inner block closes the file, and so flushes it, before the program reads it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ADD +++\r\nMOVE [->+<]\nPRINT .\rabc gh");
  }
  const Outcome standard = Tw({"strip", path});
  ASSERT_EQ(standard.exitCode, 0) << standard.err;
  EXPECT_EQ(standard.out, "+++[->+<].\n");

  const Outcome letters = Tw({"strip", "--instructions=abcdefgh", path});
  ASSERT_EQ(letters.exitCode, 0) << letters.err;
  // Case matters: the capitals of ADD are not instructions, and only "abc gh" at the end
  // contributes.
  EXPECT_EQ(letters.out, "abcgh\n");

  // Line breaks are the editor's CR LF by the time the characters are kept: with CR as the
  // output instruction each break leaves one CR, the lone CR included.
  const Outcome cr = Tw({"strip", "--instructions=+-><\r,[]", path});
  ASSERT_EQ(cr.exitCode, 0) << cr.err;
  // The dot is a comment under this set, so nothing separates the CRs of the last two breaks.
  EXPECT_EQ(cr.out, "+++\r[->+<]\r\r\n");
}

TEST(TwSourceTools, BadUsageAndUnreadableFilesExitWithTwo) {
  QTemporaryDir dir;
  // Covers missing and surplus arguments, an absent file, a folder in place of a file, an unknown
  // option, bad counts and instruction sets shorter than eight characters.
  const QStringList cases[] = {
      {"strip"},
      {"strip", dir.filePath("missing.b")},
      {"strip", dir.path()},
      {"strip", "--instructions", "+-><", dir.filePath("missing.b")},
      {"strip", "a.b", "b.b"},
      {"strip", "--bogus", "a.b"},
      {"random", "-1"},
      {"random", "two"},
      {"random", "1", "2"},
      {"random", "--instructions", "abc"},
  };
  for (const auto& args : cases) {
    const Outcome o = Tw(args);
    EXPECT_EQ(o.exitCode, 2) << args.join(' ').toStdString();
    // Standard output must stay empty on failure, so that a message never ends up in redirected
    // program text.
    EXPECT_EQ(o.out, "") << args.join(' ').toStdString();
    EXPECT_FALSE(o.err.empty()) << args.join(' ').toStdString();
  }
  const Outcome missing = Tw({"strip", dir.filePath("missing.b")});
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace tw
