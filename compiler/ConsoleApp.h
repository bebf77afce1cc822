#pragma once

// Runs a console program hidden, with its standard output captured as a list of text lines.
// The line collection and the header reading are plain logic; only RunHiddenConsole touches
// the operating system (ConsoleAppPosix.cpp).

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A file that cannot be used as asked: a bad extension, a missing file, a header that is not
// an executable's, or a file that cannot be read.
class InOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A system call failed; the message carries the error number and the system's text for it.
class OsError : public std::runtime_error {
 public:
  explicit OsError(int code);
  int Code() const { return code_; }

 private:
  int code_;
};

// "System Error.  Code: N." CR LF and the system's text; "A call to an OS function failed"
// for code 0.
std::string OsErrorText(int code);

enum class ExeKind : int {
  ekPe = 0,
  ekDos = 1,
  ekNeWindows = 2,
  ekNeOther = 5,
  ekLe = 6,
  ekPeDll = 7,
  ekNeOs2 = 8,
};

struct ExeInfo {
  ExeKind Kind = ExeKind::ekDos;
  int Subsystem = 0;  // of a PE image that is not a library; 0 for every other kind
};

// Classifies an MZ executable by its new header. Throws InOutError.
ExeInfo ReadExeKind(const std::string& Path);

// The exit code a child has while it still runs (STILL_ACTIVE).
inline constexpr std::int32_t kStillActive = 259;

using OutputLineHandler = std::function<void(const std::vector<std::string>&)>;

// Turns the bytes a child writes into list entries: CR returns to the start of the current
// entry (the next text replaces it unless an LF came in between), LF announces a new entry,
// and an entry holds at most 256 characters.
class LineCollector {
 public:
  static constexpr int kMaxLine = 256;

  // Entries already in `output` stay; `onOutputLine` (may be empty) is called after every
  // store or replacement. Both must outlive the collector.
  LineCollector(std::vector<std::string>& output, const OutputLineHandler& onOutputLine);

  // The bytes of one read, in order.
  void Feed(std::string_view bytes);
  // After the output has ended: stores what is still pending.
  void Finish();

  // Stores the collected characters (up to the first zero byte) as a new entry, or in place
  // of the last one after a CR.
  void FlushCapturedLine();

 private:
  std::vector<std::string>& Output;
  const OutputLineHandler& OnOutputLine;
  std::array<char, kMaxLine + 1> LineBuffer{};
  int LineLength = 0;
  bool StartNewEntry = true;
  // The last flush stored the first 256 characters of a line that may go on: its rest becomes
  // an entry of its own, and a CR right after it has nothing left to store.
  bool LineWasSplit = false;
};

// Splits the parameter text into arguments as a command line would be: blanks separate,
// double quotes group (and are removed). No shell is involved.
std::vector<std::string> SplitParams(std::string_view params);

// The upper-case extension of a command file, its "." included; empty when there is none.
std::string CommandExtension(std::string_view commandFile);

// Runs `CommandFile` (searched for in `executableDir`, the current directory, then PATH) with
// `Params`, standard input and standard error on the null device, and collects its standard
// output into `Output`. Native programs (ELF images and "#!" scripts) start whatever their
// extension; DOS and Windows images are refused. Returns the child's exit code (128 + the
// signal number after a signal), or kStillActive when it still ran 5000 ms after its output
// ended; such a child is then ended, so that nothing is left running hidden. Throws InOutError,
// OsError, or whatever OnOutputLine throws; the child is ended and reaped in every case.
std::int32_t RunHiddenConsole(const std::string& CommandFile, const std::string& Params,
                              std::vector<std::string>& Output,
                              const OutputLineHandler& OnOutputLine,
                              const std::string& executableDir);

}  // namespace tw
