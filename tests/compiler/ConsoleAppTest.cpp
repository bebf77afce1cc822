/*
 * Checks how a console program is run with its output captured: first the splitting of raw bytes
 * into list entries, then telling executables apart by their headers, then real child processes.
 * The first two parts feed hand-made byte strings; the last writes shell scripts and small images
 * into a temporary tree and starts them with its "bin" folder as the executable's directory. The
 * process tests look into /proc for leftover children and descriptors, so they need Linux.
 */
#include "compiler/ConsoleApp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using tw::OutputLineHandler;

namespace {

// ---------------------------------------------------------------------------------------------
// Line collection

struct CollectCase {
  const char* name;
  Lines chunks;    // the reads, in order
  Lines existing;  // entries in the list before the run
  Lines expected;
  // Counts the handler calls, which can exceed the entries added: a replaced entry has had its own
  // call.
  int expectedCalls;
};

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// A CR completes an entry, and an LF right after it makes the entry final; without the LF, the
// next text replaces it. So 50% gives way to 60% and that to 100%, which its CR LF keeps. Finish
// then adds the empty rest: three calls plus one make 4. After a closing bare CR, Finish adds
// nothing.
TEST(LineCollector, ByteStreamsGiveEntries) {
  const std::string a256 = Repeat('a', 256);
  // An LF without a CR before it is dropped, which joins "x" and "y". A piece of 256 characters is
  // stored at once, and the CR behind it makes no further call. The string with a zero byte needs
  // its explicit length, or the literal would end at "ab".
  const CollectCase cases[] = {
      {"crlf lines", {"A\r\nB\r\n"}, {}, {"A", "B", ""}, 3},
      {"progress counter", {"50%\r60%\r100%\r\n"}, {}, {"100%", ""}, 4},
      {"bare lf joins", {"x\ny\r\n"}, {}, {"xy", ""}, 2},
      {"no line end", {"abc"}, {}, {"abc"}, 1},
      {"no output", {}, {}, {""}, 1},
      {"empty reads", {"", "", ""}, {}, {""}, 1},
      {"zero byte cuts the entry", {std::string("ab\0cd\r\n", 7)}, {}, {"ab", ""}, 2},
      {"256 characters", {a256 + "\r\n"}, {}, {a256, ""}, 2},
      {"rest of a long line", {a256 + "tail\r\n"}, {}, {a256, "tail", ""}, 3},
      {"two full pieces", {a256 + Repeat('b', 256) + "\r\n"}, {}, {a256, Repeat('b', 256), ""}, 3},
      {"256 characters at the end", {a256}, {}, {a256}, 1},
      {"256 then bare cr replaces", {a256 + "\rxy\r\n"}, {}, {"xy", ""}, 3},
      {"ends with bare cr", {"done\r"}, {}, {"done"}, 1},
      {"counter without line end", {"50%\r60%\r"}, {}, {"60%"}, 2},
      {"only crlf", {"\r\n"}, {}, {"", ""}, 2},
      {"split across reads", {"A\r", "\nB", "\r", "\n"}, {}, {"A", "B", ""}, 3},
      {"existing entries kept", {"A\r\n"}, {"old1", "old2"}, {"old1", "old2", "A", ""}, 2},
      {"existing kept with no output", {}, {"old"}, {"old", ""}, 1},
      {"existing kept after bare cr", {"x\r"}, {"old"}, {"old", "x"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with the old entries in place: a run appends to the list, and a replacing CR must not
    // reach back into them.
    Lines output = c.existing;
    int calls = 0;
    const OutputLineHandler handler = [&](const Lines& list) {
      ++calls;
      // Compares addresses: the handler sees the caller's own list, not a copy.
      EXPECT_EQ(&list, &output);
    };
    tw::LineCollector collector(output, handler);
    // State carries over between reads, so a CR at the end of one chunk and an LF at the start of
    // the next still count as one line end.
    for (const auto& chunk : c.chunks) collector.Feed(chunk);
    // Needed after the last read, because text without a line end is stored here. With no output
    // at all, it still adds one empty entry and makes one call.
    collector.Finish();
    EXPECT_EQ(output, c.expected);
    EXPECT_EQ(calls, c.expectedCalls);
  }
}

TEST(LineCollector, A256thCharacterStoresTheEntryAtOnce) {
  Lines output;
  // An empty handler is allowed; lines are then collected without any call.
  const OutputLineHandler none;
  tw::LineCollector collector(output, none);
  // 255 characters stay buffered and the list stays empty; one more fills the piece and stores it
  // without waiting for a line end.
  collector.Feed(Repeat('z', 255));
  EXPECT_TRUE(output.empty());
  collector.Feed("z");
  EXPECT_EQ(output, Lines{Repeat('z', 256)});
}

// ---------------------------------------------------------------------------------------------
// Header reading

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tw-console-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // Takes the error code form, so a failed removal cannot throw out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Replaces whatever the file held, which matters because the loops reuse one name for images of
// different sizes. The inner block closes the stream, and so flushes the bytes, before the mode is
// set.
void WriteFile(const fs::path& path, const std::string& bytes, bool executable = false) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Stores the low byte first, as these headers do: 0x0102 becomes 02 01. It grows the string with
// zeros when the position lies past the end.
void Put16(std::string& s, std::size_t at, unsigned v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// An MZ header whose new header starts at 0x80, followed by `signature` there; `tail` bytes of
// zeros after the signature leave room for the header parts a reader looks at.
std::string Image(const std::string& signature, std::size_t tail) {
  std::string s(0x80, '\0');
  s[0] = 'M';
  s[1] = 'Z';
  // The offset of the new header is a four-byte field at 60, low byte first. 0x80 fits in the
  // first byte, and the other three are already zero.
  s[60] = static_cast<char>(0x80);
  s += signature;
  s.resize(s.size() + tail, '\0');
  return s;
}

std::string NeImage(unsigned char targetSystem) {
  std::string s = Image("NE", 60);
  // The target system byte sits at offset 54 of the NE header; the 60 bytes of tail make sure that
  // it exists.
  s[0x80 + 54] = static_cast<char>(targetSystem);
  return s;
}

// A PE image with the given characteristics and subsystem; `optionalBytes` of optional header.
std::string PeImage(unsigned characteristics, unsigned subsystem, std::size_t optionalBytes = 224) {
  std::string s = Image(std::string("PE\0\0", 4), 0);
  // The signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
  // after the signature's start. The characteristics are the last two bytes of the file header, at
  // 18.
  s.resize(0x80 + 4 + 20 + optionalBytes, '\0');
  Put16(s, 0x80 + 4 + 18, characteristics);
  // The subsystem occupies bytes 68 and 69 of the optional header. With a shorter one it is left
  // out, because Put16 would lengthen the image and spoil the case that wants it short.
  if (optionalBytes >= 70) Put16(s, 0x80 + 24 + 68, subsystem);
  return s;
}

TEST(ReadExeKind, KindsAndSubsystems) {
  using tw::ExeKind;
  struct Case {
    const char* name;
    std::string bytes;
    ExeKind kind;
    int subsystem;
  };
  std::string peOddSignature = PeImage(0x0102, 3);
  peOddSignature[0x82] = 'x';  // only the first two signature bytes count
  // Of the PE characteristics, 0x0002 marks an executable image and 0x2000 a library. The library
  // case has no optional header at all and still succeeds, so for a library the reader must not
  // look there, and the subsystem stays 0.
  const Case cases[] = {
      {"plain dos", Image(std::string("\0\0\0\0", 4), 0), ExeKind::ekDos, 0},
      {"unknown new header", Image("ZZ", 2), ExeKind::ekDos, 0},
      {"le", Image("LE", 2), ExeKind::ekLe, 0},
      {"ne os/2", NeImage(1), ExeKind::ekNeOs2, 0},
      {"ne windows", NeImage(2), ExeKind::ekNeWindows, 0},
      {"ne other", NeImage(3), ExeKind::ekNeOther, 0},
      {"ne zero", NeImage(0), ExeKind::ekNeOther, 0},
      {"pe console", PeImage(0x0102, 3), ExeKind::ekPe, 3},
      {"pe window", PeImage(0x0102, 2), ExeKind::ekPe, 2},
      {"pe odd signature", peOddSignature, ExeKind::ekPe, 3},
      {"pe library", PeImage(0x2102, 3, 0), ExeKind::ekPeDll, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "image.exe", c.bytes);
    const tw::ExeInfo info = tw::ReadExeKind((dir / "image.exe").string());
    EXPECT_EQ(info.Kind, c.kind);
    EXPECT_EQ(info.Subsystem, c.subsystem);
  }
}

// Catches only the I/O error type; any other exception escapes and fails the test. The fallback
// text matches no expected message, so a call that does not throw fails too.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const tw::InOutError& e) {
    return e.what();
  }
  return "(no I/O error)";
}

TEST(ReadExeKind, Errors) {
  std::string farHeader = Image("PE", 0);
  // Clears the 0x80 that Image put into the lowest offset byte, leaving only the highest byte set.
  farHeader[60] = 0;
  farHeader[63] = 0x10;  // 0x10000000: far past the end
  // The order of checks shows in the sizes: 64 wrong bytes are a full header with a bad signature,
  // while "MZ" alone is too short to be judged. With 100 bytes of optional header the subsystem is
  // present, yet the read still fails. The executable mark is required of libraries as well.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"no mz", std::string(64, 'x'), "Dos signature not present"},
      {"elf",
       "\x7f"
       "ELF" +
           std::string(60, '\0'),
       "Dos signature not present"},
      {"shorter than a dos header", "MZ", "Read beyond end of file"},
      {"new header past the end", farHeader, "Read beyond end of file"},
      {"ne without its target byte", Image("NE", 10), "Read beyond end of file"},
      {"pe without file header", Image(std::string("PE\0\0", 4), 10), "Read beyond end of file"},
      {"pe without optional header", PeImage(0x0102, 3, 100), "Read beyond end of file"},
      {"pe not executable", PeImage(0x0100, 3), "File is not executable"},
      {"pe library not executable", PeImage(0x2100, 3), "File is not executable"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "bad.exe", c.bytes);
    EXPECT_EQ(ErrorOf([&] { tw::ReadExeKind((dir / "bad.exe").string()); }), c.message);
  }
  EXPECT_EQ(ErrorOf([&] { tw::ReadExeKind((dir / "missing.exe").string()); }),
            std::strerror(ENOENT));
}

// ---------------------------------------------------------------------------------------------
// Running children

int OpenDescriptors() {
  int n = 0;
  // The iterator's own descriptor is counted too, but equally in every count, so comparing two
  // counts stays exact.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

bool ProcessExists(pid_t pid) {
  // Signal 0 sends nothing and only tests for the process. An error other than ESRCH still means
  // that it exists. A zombie counts as existing, so a false result also proves that the child was
  // reaped.
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Alive and not a zombie.
bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The process name stands in parentheses and may itself contain spaces or a closing one, so the
  // last one is searched. In "12 (sh) S" it is at index 6 and the state letter at 8.
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Gives 0 when the file is absent or holds no number. That is not a usable process id: kill would
// address the caller's own group.
pid_t ReadPid(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// Changes the current directory for one test.
class CurrentDir {
 public:
  // Remembers the old directory before changing it. As a local of the test body it is destroyed
  // before the fixture's tree, so the process has left that tree when it is removed.
  explicit CurrentDir(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ~CurrentDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

class RunHiddenConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "bin");
    fs::create_directory(dir_ / "work");
    fs::create_directory(dir_ / "path");
  }
  std::string Bin() const { return (dir_ / "bin").string(); }
  fs::path Script(const std::string& folder, const std::string& name, const std::string& body) {
    const fs::path p = dir_ / folder / name;
    WriteFile(p, "#!/bin/sh\n" + body + "\n", true);
    return p;
  }
  int Run(const std::string& file, const std::string& params, Lines& out,
          const OutputLineHandler& handler = {}) {
    return tw::RunHiddenConsole(file, params, out, handler, Bin());
  }
  // Also checks that a failed start leaves the output list untouched, without even the empty entry
  // that a silent run adds.
  std::string RunError(const std::string& file) {
    Lines out;
    try {
      Run(file, "", out);
    } catch (const std::exception& e) {
      EXPECT_TRUE(out.empty());
      return e.what();
    }
    return "(no error)";
  }
  TempDir dir_;
};

TEST_F(RunHiddenConsoleTest, CapturesLinesAndExitCodes) {
  // The doubled backslashes reach the shell as \r and \n, which printf turns into CR LF. The text
  // sent to stderr must not appear in the list.
  Script("bin", "tool", "printf 'File assembled\\r\\nsecond\\r\\n'; echo to-stderr >&2; exit 3");
  Script("bin", "code0", "printf 'x'");
  Script("bin", "code255", "exit 255");
  Script("bin", "killed", "kill -9 $$");
  Lines out{"kept"};
  EXPECT_EQ(Run("tool", "", out), 3);
  EXPECT_EQ(out, (Lines{"kept", "File assembled", "second", ""}));

  // An exit code of 255 is an ordinary result. A child ended by a signal gives 128 plus its
  // number, here 137. Both print nothing and so leave one empty entry.
  const struct {
    const char* file;
    int code;
    Lines lines;
  } cases[] = {
      {"code0", 0, {"x"}},
      {"code255", 255, {""}},
      {"killed", 128 + SIGKILL, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Lines lines;
    EXPECT_EQ(Run(c.file, "", lines), c.code);
    EXPECT_EQ(lines, c.lines);
  }
}

// Spaces separate arguments and double quotes hold one together; two spaces in a row make no empty
// argument. "$HOME;ls" arrives as it was typed, since no shell expands or splits it.
TEST_F(RunHiddenConsoleTest, ParamsBecomeArgumentsWithoutAShell) {
  Script("bin", "args", "for a in \"$@\"; do printf '<%s>' \"$a\"; done");
  Lines out;
  Run("args", "temp17.b  \"two words\" $HOME;ls", out);
  EXPECT_EQ(out, Lines{"<temp17.b><two words><$HOME;ls>"});
}

TEST_F(RunHiddenConsoleTest, InputIsEmptyAndOnlyStandardDescriptorsReachTheChild) {
  Script(
      "bin", "probe",
      "if read x; then printf 'read\\r\\n'; else printf 'eof\\r\\n'; fi\n"
      "for fd in /proc/$$/fd/*; do printf '%s=%s\\r\\n' \"${fd##*/}\" \"$(readlink $fd)\"; done");
  // A descriptor of ours that would be inherited if the runner did not close the rest.
  WriteFile(dir_ / "leak-marker", "x");
  const int marker = ::open((dir_ / "leak-marker").c_str(), O_RDONLY);
  ASSERT_GE(marker, 0);
  Lines out;
  EXPECT_EQ(Run("probe", "", out), 0);
  ::close(marker);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "eof");
  std::map<int, std::string> fds;
  // Skips the first entry, which is the answer about the input, and the empty one after the last
  // line end.
  for (std::size_t i = 1; i + 1 < out.size(); ++i) {
    const std::size_t eq = out[i].find('=');
    fds[std::stoi(out[i].substr(0, eq))] = out[i].substr(eq + 1);
  }
  EXPECT_EQ(fds[0], "/dev/null");
  EXPECT_EQ(fds[1].rfind("pipe:", 0), 0u) << fds[1];
  EXPECT_EQ(fds[2], "/dev/null");
  // Looks for the marker alone instead of demanding exactly three descriptors, because the shell
  // may hold some of its own, such as the script it reads.
  for (const auto& [fd, target] : fds)
    EXPECT_EQ(target.find("leak-marker"), std::string::npos) << fd;
}

TEST_F(RunHiddenConsoleTest, SearchOrderIsExecutableDirThenCurrentDirThenPath) {
  const fs::path inBin = Script("bin", "which", "printf bin");
  const fs::path inWork = Script("work", "which", "printf work");
  Script("path", "which", "printf path");
  // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
  // returned.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ((dir_ / "path").string() + ":" + oldPath).c_str(), 1);
  CurrentDir cd(dir_ / "work");
  std::vector<std::string> seen;
  // Each round deletes the script that was expected to be found, so the next search falls through
  // to the following place: bin, then work, and after the loop PATH.
  for (const fs::path* remove : {&inBin, &inWork}) {
    Lines out;
    Run("which", "", out);
    seen.push_back(out.at(0));
    fs::remove(*remove);
  }
  Lines out;
  Run("which", "", out);
  seen.push_back(out.at(0));
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"bin", "work", "path"}));
}

TEST_F(RunHiddenConsoleTest, ClassifiesByContentNotByName) {
  Script("bin", "bfd.com", "printf 'native com'");
  Script("bin", "tool.EXE", "printf 'native exe'");
  WriteFile(dir_ / "bin" / "dos.com", "\xb4\x4c\xcd\x21", true);
  WriteFile(dir_ / "bin" / "console.exe", PeImage(0x0102, 3), true);
  WriteFile(dir_ / "bin" / "window.exe", PeImage(0x0102, 2), true);
  WriteFile(dir_ / "bin" / "library.exe", PeImage(0x2102, 3), true);
  WriteFile(dir_ / "bin" / "os2.exe", NeImage(1), true);
  // Padded to 91 bytes, beyond the 64 of a DOS header, so the error is about the signature and not
  // about the end of the file.
  WriteFile(dir_ / "bin" / "text.exe", "echo hello\n" + std::string(80, '#'), true);
  Lines out;
  Run("bfd.com", "", out);
  Run("tool.EXE", "", out);
  // "native com" ended without a line end, yet the second run starts an entry of its own instead
  // of continuing it.
  EXPECT_EQ(out, (Lines{"native com", "native exe"}));

  const std::string unsupported = "Executable image is not a supported type";
  for (const char* name : {"dos.com", "console.exe", "window.exe", "library.exe", "os2.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunError(name), unsupported);
  }
  EXPECT_EQ(RunError("text.exe"), "Dos signature not present");
}

TEST_F(RunHiddenConsoleTest, ExtensionAndSearchErrors) {
  // Neither this file nor the next exists, so the complaint about the extension shows that it is
  // checked before any search. In the next line the extension is taken from the file name, not
  // from the folder "dir.d".
  EXPECT_EQ(RunError("notes.txt"), "notes.txt has invalid file extension");
  EXPECT_EQ(RunError("dir.d/run.cmd"), "dir.d/run.cmd has invalid file extension");
  EXPECT_EQ(RunError("nothere.exe"), "Could not find file nothere.exe");
  EXPECT_EQ(RunError("nothere"), "Could not find file nothere");
  EXPECT_EQ(RunError((dir_ / "work" / "missing.com").string()),
            "Could not find file " + (dir_ / "work" / "missing.com").string());
  // A batch file is taken as named, never searched for.
  Script("bin", "job.bat", "printf batch");
  // The script lies in "bin", where a search would find it, but the bare name is looked up only
  // from the current directory.
  EXPECT_EQ(RunError("job.bat"), std::strerror(ENOENT));
  Lines out;
  Run((dir_ / "bin" / "job.bat").string(), "", out);
  EXPECT_EQ(out, Lines{"batch"});
}

TEST_F(RunHiddenConsoleTest, StartFailureIsASystemError) {
  // The content passes as a script; only the start itself fails. Without any execute bit the
  // system refuses it even to root.
  WriteFile(dir_ / "bin" / "noexec", "#!/bin/sh\necho hi\n", false);
  EXPECT_EQ(RunError("noexec"), "System Error.  Code: 13.\r\nPermission denied");
}

TEST_F(RunHiddenConsoleTest, ReadsUntilEveryWriterHasClosedTheOutput) {
  // The child ends at once; what it started goes on writing into the same pipe.
  Script("bin", "parent", "(sleep 0.3; printf 'late\\r\\n') &\nprintf 'early\\r\\n'");
  Lines out;
  // The code is that of the child itself, although reading goes on until the background job has
  // closed its copy of the pipe.
  EXPECT_EQ(Run("parent", "", out), 0);
  EXPECT_EQ(out, (Lines{"early", "late", ""}));
}

TEST_F(RunHiddenConsoleTest, ChildStillRunningAfterTheWaitIsReportedAndEnded) {
  // The script closes its output before it starts the sleeper, so the reader sees the end while
  // both are still alive. The final wait keeps the shell running for up to 30 seconds.
  Script("bin", "lingers",
         "printf 'bye\\r\\n'\nexec >&-\nsleep 30 &\necho $! > sleeper\necho $$ > self\nwait");
  // The child inherits this directory, so the two id files it writes land in "work".
  CurrentDir cd(dir_ / "work");
  const int fdsBefore = OpenDescriptors();
  Lines out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("lingers", "", out), tw::kStillActive);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // The runner waits about five seconds after the output ends before it gives up; the upper limit
  // lies far below the 30 seconds of the sleep.
  EXPECT_GE(ms, 5000);
  EXPECT_LT(ms, 7000);
  EXPECT_EQ(out, (Lines{"bye", ""}));
  const pid_t self = ReadPid(dir_ / "work" / "self");
  const pid_t sleeper = ReadPid(dir_ / "work" / "sleeper");
  ASSERT_GT(self, 0);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(ProcessExists(self));  // neither running nor a zombie
  // The sleeper was the child's own child: ended with its group (init reaps it).
  for (int i = 0; i < 100 && ProcessRunning(sleeper); ++i) ::usleep(10000);
  EXPECT_FALSE(ProcessRunning(sleeper));
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

TEST_F(RunHiddenConsoleTest, ThrowingHandlerEndsTheRunAndTheChild) {
  // The first line triggers the handler, and the long sleep makes sure that the child is still
  // running when the exception passes through the runner.
  Script("bin", "chatty", "echo $$ > self\nprintf 'one\\r\\n'\nsleep 30\nprintf 'two\\r\\n'");
  CurrentDir cd(dir_ / "work");
  const int fdsBefore = OpenDescriptors();
  Lines out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Run("chatty", "", out,
                   [](const Lines& lines) {
                     if (lines.back() == "one") throw std::runtime_error("stop");
                   }),
               std::runtime_error);
  // Shorter than the sleep and also than the five-second wait for a lingering child, so the child
  // must have been ended at once.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The entry is stored before the handler sees it and so remains; no closing empty entry is added
  // after the throw.
  EXPECT_EQ(out, Lines{"one"});
  EXPECT_FALSE(ProcessExists(ReadPid(dir_ / "work" / "self")));
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

TEST_F(RunHiddenConsoleTest, NoDescriptorLeaksOnAnyPath) {
  Script("bin", "ok", "printf 'a\\r\\nb'");
  WriteFile(dir_ / "bin" / "noexec", "#!/bin/sh\n", false);
  WriteFile(dir_ / "bin" / "window.exe", PeImage(0x0102, 2), true);
  const int before = OpenDescriptors();
  // Goes through a successful run, a failed start, a refused image, a failed search and a bad
  // extension. Repeating them makes a leak of one descriptor per round add up to 20.
  for (int i = 0; i < 20; ++i) {
    Lines out;
    Run("ok", "", out);
    RunError("noexec");
    RunError("window.exe");
    RunError("missing");
    RunError("x.txt");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
