// The platform layer of the console runner: search, start, read and reap on POSIX.
// QProcess is not used here because it ends reading when the child exits, while the runner
// must read until every holder of the output pipe has closed it, and then wait a limited time.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "compiler/ConsoleApp.h"

extern char** environ;

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr auto kExitWait = std::chrono::milliseconds(5000);

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Ends and reaps the child's process group unless the child was reaped already, so that no
// error path leaves a hidden process running or a zombie behind.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() { EndAndReap(); }
  void Reaped() { pid_ = -1; }
  void EndAndReap() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  posix_spawn_file_actions_t actions;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  posix_spawnattr_t attributes;
};

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The executable's directory first, then the current directory, then PATH.
std::optional<std::string> SearchCommand(const std::string& name,
                                         const std::string& executableDir) {
  std::error_code ec;
  if (name.find('/') != std::string::npos) {
    if (!IsFile(name)) return std::nullopt;
    return fs::absolute(name, ec).lexically_normal().string();
  }
  std::vector<fs::path> dirs;
  if (!executableDir.empty()) dirs.emplace_back(executableDir);
  dirs.push_back(fs::current_path(ec));
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (true) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      dirs.emplace_back(entry.empty() ? std::string(".") : std::string(entry));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& dir : dirs) {
    if (dir.empty() || name.empty()) continue;
    const fs::path candidate = dir / name;
    if (IsFile(candidate)) return fs::absolute(candidate, ec).lexically_normal().string();
  }
  return std::nullopt;
}

// ELF images and "#!" scripts are this system's own programs, whatever their name says.
bool IsNativeProgram(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw InOutError(std::strerror(error != 0 ? error : ENOENT));
  }
  char head[4] = {};
  in.read(head, sizeof head);
  const auto got = in.gcount();
  if (got >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return true;
  return got >= 2 && head[0] == '#' && head[1] == '!';
}

[[noreturn]] void NotSupported() {
  throw InOutError("Executable image is not a supported type");
}

// The file to start, or an error: the extension rules first, then the search, then the content.
std::string ChooseProgram(const std::string& commandFile, const std::string& executableDir) {
  const std::string ext = CommandExtension(commandFile);
  if (ext == ".BAT") {
    // A batch file is named as it is, not searched for.
    if (!IsNativeProgram(commandFile)) NotSupported();
    return commandFile;
  }
  if (!ext.empty() && ext != ".EXE" && ext != ".COM")
    throw InOutError(commandFile + " has invalid file extension");
  const auto found = SearchCommand(commandFile, executableDir);
  if (!found) throw InOutError("Could not find file " + commandFile);
  if (IsNativeProgram(*found)) return *found;
  // A .COM file is a DOS program without looking; the rest are classified by their header,
  // and no DOS or Windows image can start here.
  if (ext != ".COM") ReadExeKind(*found);
  NotSupported();
}

void Check(int rc) {
  if (rc != 0) throw OsError(rc);
}

}  // namespace

std::int32_t RunHiddenConsole(const std::string& CommandFile, const std::string& Params,
                              std::vector<std::string>& Output,
                              const OutputLineHandler& OnOutputLine,
                              const std::string& executableDir) {
  const std::string program = ChooseProgram(CommandFile, executableDir);
  std::vector<std::string> args = SplitParams(Params);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  LineCollector collector(Output, OnOutputLine);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw OsError(errno);
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);

  // Standard input and standard error go to the null device rather than staying closed, so
  // that a file the child opens never lands on descriptor 0 or 2. Nothing else is inherited.
  SpawnActions fa;
  Check(posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0));
  Check(posix_spawn_file_actions_adddup2(&fa.actions, writeEnd.Get(), 1));
  Check(posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0));
  Check(posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3));

  // A process group of its own, so that ending the child also ends what it started; default
  // signal handling, whatever this process ignores or blocks.
  SpawnAttributes sa;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  Check(posix_spawnattr_setflags(
      &sa.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  Check(posix_spawnattr_setpgroup(&sa.attributes, 0));
  Check(posix_spawnattr_setsigmask(&sa.attributes, &none));
  Check(posix_spawnattr_setsigdefault(&sa.attributes, &all));

  pid_t pid = 0;
  Check(posix_spawn(&pid, program.c_str(), &fa.actions, &sa.attributes, argv.data(), environ));
  ChildGuard child(pid);

  // The output ends once the child and everything that inherited the write end have closed it.
  writeEnd.Reset();
  char ReadBuffer[257];
  while (true) {
    const ssize_t got = ::read(readEnd.Get(), ReadBuffer, sizeof ReadBuffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    collector.Feed(std::string_view(ReadBuffer, static_cast<std::size_t>(got)));
  }

  std::int32_t exitCode = kStillActive;
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  while (true) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      child.Reaped();
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (r < 0 && errno != EINTR) {
      // Reaped by someone else (SIGCHLD ignored): the child is gone, and its code with it.
      child.Reaped();
      exitCode = -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child still running now has no window and no input: nobody could end it later.
  child.EndAndReap();

  collector.Finish();
  return exitCode;
}

}  // namespace tw
