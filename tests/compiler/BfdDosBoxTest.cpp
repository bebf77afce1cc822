// End to end: programs compiled by the stand-in bfd.com run in a headless DOSBox and must print
// exactly what the interpreter (`tw run`, default settings) prints for the same input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "compiler/ConsoleApp.h"

namespace fs = std::filesystem;

namespace {

struct Program {
  std::string name;    // 8.3 inside DOS
  std::string source;  // file under the shared corpus, or the text itself
  bool fromCorpus;
  std::string input;  // corpus file with the input, or the input itself; may be empty
  bool inputFromCorpus;
};

const char kHello[] =
    "Hello world\n"
    "++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]>>.>---.+++++++..+++.>>.<-.<.+++.------.--"
    "------.>>+.>++.\n";

// Rows and columns, with a loop inside the column loop: prints ABC, DEF and GHI on three lines.
const char kNested[] =
    "++++++++[>++++++++<-]>+[<+>-]+++>>++++++++++<<\n"
    "[>+++[<<.>>>>+[-<<<<+>>>>]<<-]>.<<-]\n";

// Reads one line and prints it backwards, then a newline.
const char kReader[] = ">,----------[++++++++++>,----------]<[.<]++++++++++.";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// DOSBox writes new files with upper-case names.
std::optional<fs::path> FindIgnoringCase(const fs::path& dir, const std::string& name) {
  const QString wanted = QString::fromStdString(name).toLower();
  for (const auto& e : fs::directory_iterator(dir))
    if (QString::fromStdString(e.path().filename().string()).toLower() == wanted) return e.path();
  return std::nullopt;
}

class BfdDosBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dosbox_ = QStandardPaths::findExecutable(QStringLiteral("dosbox"));
    if (dosbox_.isEmpty()) return;
    std::string pattern = (fs::temp_directory_path() / "tw-dosbox-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const fs::path shared =
        std::getenv("TW_SHARED_DIR") ? std::getenv("TW_SHARED_DIR") : TW_SHARED_DIR_DEFAULT;
    const fs::path corpus = shared / "bench" / "programs";

    programs_ = {
        {"hello", kHello, false, "", false},
        {"nested", kNested, false, "", false},
        {"reader", kReader, false, "Hello, World\nsecond line\n", false},
        {"endtest", "cristofd-endtest.b", true, "cristofd-endtest.in", true},
        {"rot13", "rot13.b", true, "rot13.in", true},
        {"numwarp", "numwarp.b", true, "numwarp.in", true},
        {"misctest", "cristofd-misctest.b", true, "", false},
        {"c30000", "cristofd-30000.b", true, "", false},
        {"bench2", "bench2.b", true, "", false},
        {"leftmar", "cristofd-leftmargin.b", true, "", false},
        {"rightmar", "cristofd-rightmargin.b", true, "", false},
        // DOS text details: CR, Ctrl+Z and zero bytes in and out, and reading past the end.
        {"bytes", ",.,.,.,.,.,.+.", false, std::string("a\x1a\r\0b", 5), false},
    };
    // One DOSBox session runs everything from a batch file (DOSBox takes only a few -c
    // commands; the batch ends the session itself, since control does not come back from it).
    std::string batch;
    for (const auto& p : programs_) {
      if (p.fromCorpus && !fs::exists(corpus / p.source)) {
        missing_.push_back(p.source);
        continue;
      }
      WriteAll(dir_ / (p.name + ".b"), p.fromCorpus ? ReadAll(corpus / p.source) : p.source);
      const std::string input = p.inputFromCorpus ? ReadAll(corpus / p.input) : p.input;
      WriteAll(dir_ / (p.name + ".in"), input);
      std::vector<std::string> lines;
      tw::RunHiddenConsole("bfd.com", (dir_ / (p.name + ".b")).string(), lines, {}, TW_BFD_DIR);
      for (const auto& l : lines) answers_[p.name] += l + "\r\n";
      batch += p.name + ".com < " + p.name + ".in > " + p.name + ".out\r\n";
    }
    WriteAll(dir_ / "run.bat", batch + "exit\r\n");
    const QStringList args{
        QStringLiteral("-conf"),
        QString::fromStdString((dir_ / "t.conf").string()),
        QStringLiteral("-c"),
        QStringLiteral("mount c \"%1\"").arg(QString::fromStdString(dir_.string())),
        QStringLiteral("-c"),
        QStringLiteral("c:"),
        QStringLiteral("-c"),
        QStringLiteral("run.bat")};
    WriteAll(dir_ / "t.conf",
             "[cpu]\ncycles=max\n[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n"
             "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[sblaster]\nsbtype=none\n"
             "[gus]\ngus=false\n");

    QProcess dosbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(dir_.string()));
    dosbox.setProcessEnvironment(env);
    dosbox.setStandardOutputFile(QProcess::nullDevice());
    dosbox.setStandardErrorFile(QProcess::nullDevice());
    dosbox.start(dosbox_, args);
    finished_ = dosbox.waitForStarted() && dosbox.waitForFinished(90000);
    if (!finished_) {
      dosbox.kill();
      dosbox.waitForFinished();
    }
  }

  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (dosbox_.isEmpty()) GTEST_SKIP() << "DOSBox is not installed (package \"dosbox\")";
    if (!missing_.empty()) GTEST_SKIP() << "corpus file missing: " << missing_.front();
    ASSERT_TRUE(finished_) << "DOSBox did not finish within 90 s";
  }

  // What the interpreter prints for the same program and input.
  static std::string Interpreted(const std::string& name) {
    QProcess tw;
    tw.setStandardInputFile(QString::fromStdString((dir_ / (name + ".in")).string()));
    tw.start(QStringLiteral(TW_CLI),
             {QStringLiteral("run"), QString::fromStdString((dir_ / (name + ".b")).string())});
    tw.waitForFinished(60000);
    const QByteArray out = tw.readAllStandardOutput();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
  }

  static std::string Compiled(const std::string& name) {
    const auto out = FindIgnoringCase(dir_, name + ".out");
    return out ? ReadAll(*out) : "(no output file)";
  }

  static void Check(const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_NE(answers_[name].find("File assembled"), std::string::npos) << answers_[name];
    const std::string expected = Interpreted(name);
    const std::string got = Compiled(name);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first bytes: " << got.substr(0, 80);
  }

  static inline QString dosbox_;
  static inline fs::path dir_;
  static inline std::vector<Program> programs_;
  static inline std::vector<std::string> missing_;
  static inline std::map<std::string, std::string> answers_;
  static inline bool finished_ = false;
};

TEST_F(BfdDosBox, HelloWorld) {
  Check("hello");
  EXPECT_EQ(Compiled("hello"), "Hello World!\n");
}

TEST_F(BfdDosBox, NestedLoops) {
  Check("nested");
  EXPECT_EQ(Compiled("nested"), "ABC\nDEF\nGHI\n");
}

TEST_F(BfdDosBox, ReadsInput) {
  Check("reader");
  EXPECT_EQ(Compiled("reader"), "dlroW ,olleH\n");
  Check("rot13");
  EXPECT_EQ(Compiled("rot13").substr(0, 8), "~zyx mlk");
  Check("numwarp");
}

TEST_F(BfdDosBox, EndOfInputLeavesTheCellUnchanged) {
  Check("endtest");
  EXPECT_EQ(Compiled("endtest"), "LK\nLK\n");
}

TEST_F(BfdDosBox, RedirectedBytesPassUnchanged) {
  // CR, Ctrl+Z and zero in and out; the sixth read finds the end and keeps the b.
  Check("bytes");
  EXPECT_EQ(Compiled("bytes"), std::string("a\x1a\r\0bbc", 7));
}

TEST_F(BfdDosBox, TapeAndCells) {
  Check("misctest");
  Check("c30000");  // at least 30000 cells
  Check("bench2");  // relies on 8-bit wrapping cells
  // Walks off each end of the tape printing as it goes: the wrap decides where it stops.
  Check("leftmar");
  Check("rightmar");
  EXPECT_EQ(Compiled("leftmar").size(), 1015808u);
}

}  // namespace
