// The compile commands with fake compilers: shell scripts named bfd.com that print chosen
// markers and, when asked, write a program the way the real compiler does.
#include "compiler/CompileCommands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Events = std::vector<std::string>;

std::string Str(const QString& s) {
  return s.toStdString();
}

// Messages, errors and questions go into the shared event list under a prefix that tells the kind.
// FakeDosRunner appends to the same list, so comparing one vector checks the texts, their kinds
// and their order relative to a program run. The pickers give back nothing and leave no event.
class FakeDialogs final : public tw::DialogService {
 public:
  explicit FakeDialogs(Events& events) : events_(events) {}
  void ShowMessage(QWidget*, const QString& text) override {
    events_.push_back("message: " + Str(text));
  }
  void ShowError(QWidget*, const QString& text) override {
    events_.push_back("error: " + Str(text));
  }
  // Cancels after recording, so an unexpected question shows up as an extra "question:" entry. The
  // save question does not come this way; it goes through FakeDocument::AskSaveModified.
  int AskYesNoCancel(QWidget*, const QString& text, const QString&) override {
    events_.push_back("question: " + Str(text));
    return tw::IDCANCEL;
  }
  std::optional<QString> GetOpenFileName(QWidget*, const tw::FileDialogSpec&) override {
    return std::nullopt;
  }
  std::optional<QString> GetSaveFileName(QWidget*, const tw::FileDialogSpec&) override {
    return std::nullopt;
  }
  std::optional<QFont> GetFont(QWidget*, const QFont&) override { return std::nullopt; }
  bool OpenUrl(const QUrl&) override { return true; }
  std::optional<QString> GetText(QWidget*, const QString&) override { return std::nullopt; }

 private:
  Events& events_;
};

// Keeps the editor's text and the file on disk apart: `text` is what the editor holds, and the
// fake touches the file at `fileName` only when the save question is answered with yes. Tests use
// the difference to tell which of the two was compiled.
class FakeDocument final : public tw::CompileDocument {
 public:
  QString FileName() const override { return fileName; }
  bool Modified() const override { return modified; }
  // Counts the call, then plays out the preset answer. IDYES writes the text and clears the flag;
  // IDNO and IDCANCEL leave file and flag alone, so a later compile asks again.
  int AskSaveModified() override {
    ++asked;
    if (answer == tw::IDYES) {
      std::ofstream(fileName.toStdString(), std::ios::binary) << text;
      modified = false;
    }
    return answer;
  }
  std::string EditorBytes() const override { return text; }

  QString fileName;
  bool modified = false;
  int answer = tw::IDNO;
  // Adds up over all clicks of a test; nothing resets it between them.
  int asked = 0;
  std::string text = "++++++++[>++++++++<-]>+.\r\n";
};

// Records each start; sees whether the program is there while it "runs".
class FakeDosRunner final : public tw::DosProgramRunner {
 public:
  explicit FakeDosRunner(Events& events) : events_(events) {}
  // Reads the program during the call, because the commands delete it from the work folder
  // afterwards. A program that is absent gives empty bytes. The run is recorded even when
  // `installed` is false, which is how a test sees that a start was attempted.
  bool RunAndWait(const QString& folder, const QString& program) override {
    events_.push_back("run: " + Str(program));
    folder_ = Str(folder);
    std::ifstream in(fs::path(folder_) / Str(program), std::ios::binary);
    programBytes_ = std::string(std::istreambuf_iterator<char>(in), {});
    return installed;
  }
  bool installed = true;
  std::string folder_;
  std::string programBytes_;

 private:
  Events& events_;
};

// A file that does not exist reads as an empty string, just like an empty file. Where the
// difference matters, a test must also check that the file exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The expected events carry the "message: " prefix that FakeDialogs adds and are compared as whole
// strings, so their spelling must match the shown text letter for letter.
const std::string kNotFound = "message: ERROR: Compiler (\"bfd.com\") not found!";
const std::string kMustSave =
    "message: File must be saved if you want to compile it! You can Compile and run without "
    "saveing.";
const std::string kFileError = "message: Error when processing files";
const std::string kLoopError =
    "message: Serious syntax error. Probably: At least one wrong loop like \"][\"";
const std::string kWarning = "message: File compiled, but warning found.";
const std::string kUnknown = "message: I dunno what happened...";
const std::string kProgram = "fake DOS program";

class CompileCommandsTest : public ::testing::Test {
 protected:
  // Builds a private tree: "app" holds the compiler, "work" becomes the current directory where
  // the temporary files appear, "docs" holds the source, and "log" is where the fake compiler
  // leaves its records.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw-compile-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    for (const char* d : {"app", "work", "docs", "log"}) fs::create_directory(root_ / d);
    // The current directory belongs to the whole process, so it is remembered here and put back in
    // TearDown.
    oldDir_ = fs::current_path();
    fs::current_path(root_ / "work");
    doc_.fileName = QString::fromStdString((root_ / "docs" / "hello.b").string());
    // Differs on purpose from the default editor text, so the bytes reaching the compiler show
    // where they came from.
    WriteAll(root_ / "docs" / "hello.b", "on disk\r\n");
  }
  void TearDown() override {
    // Must come before the removal: otherwise the process would stand in a deleted folder and the
    // next SetUp could not read its current directory.
    fs::current_path(oldDir_);
    fs::remove_all(root_);
  }

  // A compiler that prints `answer` and, when `makes`, writes the program beside its source.
  void FakeCompiler(const std::string& answer, bool makes) {
    const fs::path log = root_ / "log";
    // The script logs its arguments, its working directory and a copy of the source before it
    // answers. The copy is needed because the commands remove their temporary source.
    // "${1%.b}.com" turns temp17.b into temp17.com, the place where the commands look for the
    // program.
    WriteAll(root_ / "app" / "bfd.com",
             "#!/bin/sh\n"
             "printf '%s' \"$*\" > '" +
                 (log / "args").string() +
                 "'\n"
                 "pwd > '" +
                 (log / "cwd").string() +
                 "'\n"
                 "cp \"$1\" '" +
                 (log / "source").string() +
                 "'\n"
                 "printf '%s' '" +
                 answer + "'\n" +
                 (makes ? "printf '" + kProgram + "' > \"${1%.b}.com\"\n" : std::string()));
    ::chmod((root_ / "app" / "bfd.com").c_str(), 0755);
    // Forgets earlier runs, so CompilerRan() speaks only of what happened since this call. The
    // other logs stay until the next run overwrites them.
    fs::remove(log / "args");
  }

  // Makes a new object over the fixture's fakes for each click, so a test can change the document,
  // the transform or the runner beforehand and have it take effect.
  tw::CompileCommands Commands() {
    return tw::CompileCommands(doc_, dialogs_, random_, transform_, dos_,
                               QString::fromStdString((root_ / "app").string()));
  }
  // The name the next pass draws, if it is free.
  std::string NextTempName(int skip = 0) {
    // Draws from a copy, so predicting a name does not advance the real generator; call this
    // before the click, which does advance it. `skip` steps past taken names and wraps at 999: a
    // draw of 998 with skip 1 gives temp0.
    tw::RandomSource copy = random_;
    return "temp" + std::to_string((copy.RandomBelow(999) + skip) % 999);
  }
  // Lists directory entries without following them, so a link that points nowhere is listed too.
  // An empty set after a command means that it removed both its source and its program.
  std::set<std::string> WorkFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "work"))
      names.insert(e.path().filename().string());
    return names;
  }
  // The log of arguments is the first thing the script writes, so its existence shows that the
  // script started, whatever happened later.
  bool CompilerRan() const { return fs::exists(root_ / "log" / "args"); }
  std::string CompilerArgs() const { return ReadAll(root_ / "log" / "args"); }

  fs::path root_;
  fs::path oldDir_;
  // Declared before the two fakes that hold a reference to it, so it is built before them and
  // destroyed after them.
  Events events_;
  FakeDialogs dialogs_{events_};
  FakeDocument doc_;
  FakeDosRunner dos_{events_};
  tw::RandomSource random_;
  // Default transform: keeps the eight instruction characters and drops everything else. A test
  // may assign another one before it calls Commands().
  tw::InstructionTransform transform_ = [](std::string_view text) {
    std::string kept;
    for (char c : text)
      if (std::string_view("+-><.,[]").find(c) != std::string_view::npos) kept += c;
    return kept;
  };
};

// The order in which the command looks for markers decides, not the order in which they are
// printed: "ERR: Loop" followed by "ERR: File" is reported as the file error. A warning beside
// "File assembled" still counts as success, while a warning alone gives the warning text and no
// copy, even though a program was made.
TEST_F(CompileCommandsTest, CompileDecidesByTheFirstMarkerFound) {
  const std::string target = (root_ / "docs" / "hello.com").string();
  const std::string saved = "message: Compiled successful and saved to: \n" + target;
  const struct {
    const char* answer;
    bool makes;
    std::string event;
    bool copied;
  } cases[] = {
      {"File assembled\r\n", true, saved, true},
      {"WRN: Range\r\nFile assembled\r\n", true, saved, true},
      {"ERR: File\r\n", false, kFileError, false},
      {"ERR: Loop\r\n", false, kLoopError, false},
      {"ERR: Loop\r\nERR: File\r\n", false, kFileError, false},
      {"WRN: Range\r\n", true, kWarning, false},
      {"something else\r\n", false, kUnknown, false},
      {"", false, kUnknown, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    events_.clear();
    // Removes the result of the case before, so the existence check below speaks of this run
    // alone.
    fs::remove(target);
    FakeCompiler(c.answer, c.makes);
    const std::string name = NextTempName();
    Commands().Compile2Click(nullptr);
    EXPECT_EQ(events_, Events{c.event});
    EXPECT_EQ(CompilerArgs(), name + ".b");
    EXPECT_EQ(ReadAll(root_ / "log" / "cwd"), (root_ / "work").string() + "\n");
    EXPECT_EQ(fs::exists(target), c.copied);
    if (c.copied) {
      EXPECT_EQ(ReadAll(target), kProgram);
    }
    // Holds for the failing cases as well, and for the lone warning, where a program was written
    // but not copied.
    EXPECT_TRUE(WorkFiles().empty());
  }
}

TEST_F(CompileCommandsTest, CompileReplacesTheProgramBesideTheSource) {
  FakeCompiler("File assembled\r\n", true);
  WriteAll(root_ / "docs" / "hello.com", "older program");
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(ReadAll(root_ / "docs" / "hello.com"), kProgram);

  // Only the last extension is replaced. This source was never written to disk, yet it compiles,
  // because the bytes come from the editor.
  doc_.fileName = QString::fromStdString((root_ / "docs" / "my.prog.b").string());
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(ReadAll(root_ / "docs" / "my.prog.com"), kProgram);
  EXPECT_TRUE(WorkFiles().empty());
}

// A source named like its program would be overwritten by it: refused before the save question,
// the compiler or a temporary file could touch anything.
TEST_F(CompileCommandsTest, ASourceNamedLikeItsProgramIsRefusedBeforeAnythingIsWritten) {
  FakeCompiler("File assembled\r\n", true);
  // The link's own name equals its target name, and writing the program through it would overwrite
  // hello.b. The refusal must therefore also work for a source reached through a link.
  fs::create_symlink(root_ / "docs" / "hello.b", root_ / "docs" / "alias.com");
  for (const char* name : {"prog.com", "alias.com"}) {
    SCOPED_TRACE(name);
    events_.clear();
    const fs::path source = root_ / "docs" / name;
    // alias.com already exists through its link, so only prog.com is created here.
    if (!fs::exists(source)) WriteAll(source, "+++.\r\n");
    const std::string before = ReadAll(source);
    doc_.fileName = QString::fromStdString(source.string());
    // Sets a trap: if the save question came first, answering yes would write the editor's text
    // over the source and raise `asked` to 1. Unchanged bytes and a zero count show that the
    // refusal comes earlier.
    doc_.modified = true;
    doc_.answer = tw::IDYES;
    const auto seed = random_.RandomSeed;
    Commands().Compile2Click(nullptr);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_NE(events_[0].find("message: The source file \"" + source.string() + "\""),
              std::string::npos)
        << events_[0];
    EXPECT_EQ(doc_.asked, 0);
    EXPECT_FALSE(CompilerRan());
    EXPECT_EQ(ReadAll(source), before);
    // An unchanged seed means that no temporary name was even drawn.
    EXPECT_EQ(random_.RandomSeed, seed);
    EXPECT_TRUE(WorkFiles().empty());
  }
  // A name that differs only in case is another file here, and compiles as usual.
  doc_.fileName = QString::fromStdString((root_ / "docs" / "upper.COM").string());
  WriteAll(root_ / "docs" / "upper.COM", "+.\r\n");
  doc_.modified = false;
  events_.clear();
  Commands().Compile2Click(nullptr);
  // Both files exist side by side afterwards, so this part needs a file system that tells upper
  // from lower case.
  EXPECT_EQ(ReadAll(root_ / "docs" / "upper.COM"), "+.\r\n");
  EXPECT_EQ(ReadAll(root_ / "docs" / "upper.com"), kProgram);
}

// A dot in a folder name is not an extension: "/a.d/noext" gets ".com" appended instead of being
// cut at "a".
TEST(CompileTarget, ExtensionReplacedOrAppended) {
  EXPECT_EQ(tw::CompileTarget("/a/b/hello.b"), "/a/b/hello.com");
  EXPECT_EQ(tw::CompileTarget("/a/my.prog.b"), "/a/my.prog.com");
  EXPECT_EQ(tw::CompileTarget("/a/noext"), "/a/noext.com");
  EXPECT_EQ(tw::CompileTarget("/a.d/noext"), "/a.d/noext.com");
}

TEST_F(CompileCommandsTest, CompileRefusesANeverSavedDocumentButCompileAndRunTakesIt) {
  FakeCompiler("File assembled\r\n", true);
  // An empty name stands for a document that was never saved. Compile has no folder for the result
  // and refuses; compile and run works from a temporary copy of the editor's text and needs no
  // name.
  doc_.fileName.clear();
  doc_.modified = true;
  const auto seed = random_.RandomSeed;
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(events_, Events{kMustSave});
  EXPECT_EQ(doc_.asked, 0);
  EXPECT_FALSE(CompilerRan());
  EXPECT_EQ(random_.RandomSeed, seed);

  events_.clear();
  const std::string name = NextTempName();
  Commands().Compileandrun1Click(nullptr);
  EXPECT_EQ(events_, Events{"run: " + name + ".com"});
  // The document is still marked modified, so this shows that compile and run does not ask about
  // saving.
  EXPECT_EQ(doc_.asked, 0);
}

TEST_F(CompileCommandsTest, CompileAsksAboutAModifiedDocument) {
  FakeCompiler("File assembled\r\n", true);
  doc_.modified = true;
  doc_.answer = tw::IDCANCEL;
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(doc_.asked, 1);
  // Cancelling is silent: no message, and the compiler is not started.
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(CompilerRan());

  // No: the editor's text is compiled, the file keeps its old content.
  doc_.answer = tw::IDNO;
  doc_.text = "+++.\r\n";
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(doc_.asked, 2);
  EXPECT_EQ(ReadAll(root_ / "log" / "source"), "+++.\r\n");
  EXPECT_EQ(ReadAll(root_ / "docs" / "hello.b"), "on disk\r\n");
  // Answering no skips the save but not the compile, so the program still lands beside the older
  // source.
  EXPECT_TRUE(fs::exists(root_ / "docs" / "hello.com"));

  // The flag is still set because the two earlier answers saved nothing, so a third question
  // comes. This time the disk and the compiler get the same new text.
  doc_.answer = tw::IDYES;
  doc_.text = "---.\r\n";
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(doc_.asked, 3);
  EXPECT_EQ(ReadAll(root_ / "docs" / "hello.b"), "---.\r\n");
  EXPECT_EQ(ReadAll(root_ / "log" / "source"), "---.\r\n");
}

TEST_F(CompileCommandsTest, TheCompilerGetsTheTransformedTextAndALineEnd) {
  FakeCompiler("File assembled\r\n", true);
  std::string seen;
  // The result depends only on the length, not on the characters, so the compiler's input can only
  // have come from here: 12 bytes of text give eight instructions, the 4 bytes of "none" give
  // nothing.
  transform_ = [&](std::string_view text) {
    seen = std::string(text);
    return std::string(text.size() > 5 ? "+-><.,[]" : "");
  };
  doc_.text = "aaa bbb\r\nccc";
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(seen, "aaa bbb\r\nccc");
  // A line end is added to a result that has content; the empty result further down stays at zero
  // bytes.
  EXPECT_EQ(ReadAll(root_ / "log" / "source"), "+-><.,[]\r\n");

  doc_.text = "none";  // no instruction left: an empty file
  Commands().Compileandrun1Click(nullptr);
  EXPECT_TRUE(fs::exists(root_ / "log" / "source"));
  // The first click left ten bytes in this log, so an empty file shows that the second run really
  // replaced it.
  EXPECT_EQ(ReadAll(root_ / "log" / "source"), "");
}

// No fake compiler is installed, so the "app" folder is empty. Each command reports it once and
// stops before drawing a name or creating a file.
TEST_F(CompileCommandsTest, MissingCompilerStopsBothCommandsBeforeAnythingIsWritten) {
  const auto seed = random_.RandomSeed;
  Commands().Compile2Click(nullptr);
  Commands().Compileandrun1Click(nullptr);
  EXPECT_EQ(events_, (Events{kNotFound, kNotFound}));
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_EQ(random_.RandomSeed, seed);
}

TEST_F(CompileCommandsTest, TemporaryNamesNeverTakeAUsersFile) {
  FakeCompiler("File assembled\r\n", true);
  const std::string first = NextTempName();
  const std::string second = NextTempName(1);
  const std::string third = NextTempName(2);
  // A number counts as taken when either of its two files exists: here the source name is in use,
  // in the next line the program name.
  WriteAll(root_ / "work" / (first + ".b"), "mine");
  WriteAll(root_ / "work" / (second + ".com"), "mine too");
  // The link points nowhere, so a check that follows it would call the name free, and the compiler
  // would then create "nowhere" through it. The link itself has to count as taken.
  fs::create_symlink(root_ / "nowhere", root_ / "work" / (third + ".com"));
  const std::set<std::string> before = WorkFiles();

  const std::string fourth = NextTempName(3);
  Commands().Compileandrun1Click(nullptr);
  EXPECT_EQ(CompilerArgs(), fourth + ".b");
  EXPECT_EQ(events_, Events{"run: " + fourth + ".com"});
  EXPECT_EQ(ReadAll(root_ / "work" / (first + ".b")), "mine");
  EXPECT_EQ(ReadAll(root_ / "work" / (second + ".com")), "mine too");
  EXPECT_TRUE(fs::is_symlink(root_ / "work" / (third + ".com")));
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  // The command removed exactly its own files; those that were there before remain.
  EXPECT_EQ(WorkFiles(), before);
}

// Unlike plain compile, a warning is shown even when the program was assembled, and the verdict
// does not decide about the run. If the program file exists it is started, even after an unknown
// answer; if not, the message is the end of it.
TEST_F(CompileCommandsTest, CompileAndRunShowsItsVerdictThenStartsWhateverProgramThereIs) {
  const struct {
    const char* answer;
    bool makes;
    std::vector<std::string> messages;  // before the run
  } cases[] = {
      {"File assembled\r\n", true, {}},
      {"WRN: Range\r\nFile assembled\r\n", true, {kWarning}},
      {"ERR: File\r\n", false, {kFileError}},
      {"ERR: Loop\r\n", false, {kLoopError}},
      {"ERR: Loop\r\nERR: File\r\nFile assembled\r\n", false, {kFileError}},
      {"something else\r\n", false, {kUnknown}},
      {"something else\r\n", true, {kUnknown}},
  };
  doc_.fileName.clear();
  doc_.modified = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    events_.clear();
    dos_.programBytes_.clear();
    FakeCompiler(c.answer, c.makes);
    const std::string name = NextTempName();
    Commands().Compileandrun1Click(nullptr);
    Events expected = c.messages;
    if (c.makes) expected.push_back("run: " + name + ".com");
    EXPECT_EQ(events_, expected);
    if (c.makes) {
      EXPECT_EQ(dos_.folder_, (root_ / "work").string());
      // The program was still there during the run; the work folder is checked empty only after
      // the command returns.
      EXPECT_EQ(dos_.programBytes_, kProgram);
    }
    EXPECT_TRUE(WorkFiles().empty());
  }
  EXPECT_EQ(doc_.asked, 0);
}

// The command learns of the absent emulator from the runner's false result, so the attempted run
// is recorded before the message.
TEST_F(CompileCommandsTest, CompileAndRunSaysSoWhenNoDosEmulatorIsInstalled) {
  FakeCompiler("File assembled\r\n", true);
  dos_.installed = false;
  const std::string name = NextTempName();
  Commands().Compileandrun1Click(nullptr);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0], "run: " + name + ".com");
  EXPECT_EQ(events_[1].rfind("message: The program was compiled, but no DOS emulator", 0), 0u)
      << events_[1];
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(CompileCommandsTest, RunnerErrorsAreShownAfterTheCleanUp) {
  // A DOS image where the compiler should be: the runner refuses it.
  WriteAll(root_ / "app" / "bfd.com", "\xb4\x4c\xcd\x21");
  // The compiler file exists, so this is not the "not found" case. The runner's own error text
  // reaches the user unchanged, as an error and not as a message.
  Commands().Compile2Click(nullptr);
  EXPECT_EQ(events_, Events{"error: Executable image is not a supported type"});
  EXPECT_TRUE(WorkFiles().empty());

  events_.clear();
  Commands().Compileandrun1Click(nullptr);
  EXPECT_EQ(events_, Events{"error: Executable image is not a supported type"});
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(CompileCommandsTest, ASourceThatCannotBeWrittenIsAnError) {
  FakeCompiler("File assembled\r\n", true);
  fs::create_directory(root_ / "gone");
  // Standing in a folder that is then removed makes creating a file by relative name fail for
  // every user, including root, whom file permissions would not stop.
  fs::current_path(root_ / "gone");
  fs::remove(root_ / "gone");  // the current directory no longer exists
  Commands().Compile2Click(nullptr);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].rfind("error: Cannot create file", 0), 0u) << events_[0];
  EXPECT_FALSE(CompilerRan());
}

TEST_F(CompileCommandsTest, ACopyThatFailsIsNotReportedAsSuccess) {
  FakeCompiler("File assembled\r\n", true);
  fs::create_directory(root_ / "docs" / "hello.com");  // cannot be replaced by a file
  Commands().Compile2Click(nullptr);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].rfind("error: Cannot save the compiled program to", 0), 0u) << events_[0];
  // The temporary files go away even though the copy failed.
  EXPECT_TRUE(WorkFiles().empty());

  fs::remove(root_ / "docs" / "hello.com");
  events_.clear();
  FakeCompiler("File assembled\r\n", false);  // says so, but writes nothing
  // The success marker alone is not enough: without a program to copy, the command reports an
  // error instead of a successful save.
  Commands().Compile2Click(nullptr);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].rfind("error: The compiler reported success", 0), 0u) << events_[0];
  EXPECT_FALSE(fs::exists(root_ / "docs" / "hello.com"));
}

// The real stand-in behind the commands.
TEST_F(CompileCommandsTest, WithTheRealCompiler) {
  // Uses the fixture's fakes but takes the compiler from its build folder. One object serves
  // several clicks here, so it must read the document anew at each click.
  auto commands = tw::CompileCommands(doc_, dialogs_, random_, transform_, dos_, TW_BFD_DIR);
  doc_.text = "++++++++[>++++++++<-]>+.";
  commands.Compile2Click(nullptr);
  const std::string target = (root_ / "docs" / "hello.com").string();
  EXPECT_EQ(events_, Events{"message: Compiled successful and saved to: \n" + target});
  EXPECT_GT(fs::file_size(target), 0u);

  events_.clear();
  // The last bracket has no partner. Both commands report the loop error, and since no program was
  // made, compile and run adds no "run:" event.
  doc_.text = "+[.]]";
  commands.Compile2Click(nullptr);
  commands.Compileandrun1Click(nullptr);
  EXPECT_EQ(events_, (Events{kLoopError, kLoopError}));
  EXPECT_TRUE(WorkFiles().empty());
}

}  // namespace
