/*
 * Does the system-independent work around running a console program: telling what kind of
 * executable a file is, splitting a parameter text, taking a command's extension, and turning raw
 * output bytes into lines. The line collector is a small state machine whose buffer and flags last
 * from one read to the next, so a line or a CR LF pair may be cut anywhere between reads. Finish
 * belongs after the last Feed, to store a line that had no CR. The header reader throws InOutError
 * as soon as a file is too short or has the wrong signature.
 */
#include "compiler/ConsoleApp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace tw {

std::string OsErrorText(int code) {
  if (code == 0) return "A call to an OS function failed";
  return "System Error.  Code: " + std::to_string(code) + ".\r\n" + std::strerror(code);
}

OsError::OsError(int code) : std::runtime_error(OsErrorText(code)), code_(code) {}

namespace {

std::uint16_t Le16(const unsigned char* p) {
  // Built by shifts, so neither the host's byte order nor alignment matters: the bytes 4D 5A give
  // 0x5A4D.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const unsigned char* p) {
  // Each byte is widened to unsigned first; a top byte of 0x80 or more would otherwise be shifted
  // into the sign bit of an int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// All or nothing: a short read throws, so callers never see a half-filled buffer. The offset comes
// from the file itself and is checked first because fseek takes a long, which may have only 32
// bits.
void ReadAt(std::FILE* f, std::uint64_t offset, unsigned char* to, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(to, 1, count, f) != count)
    throw InOutError("Read beyond end of file");
}

constexpr std::uint16_t kMz = 0x5A4D;
constexpr std::uint16_t kLe = 0x454C;
constexpr std::uint16_t kNe = 0x454E;
constexpr std::uint16_t kPe = 0x4550;
constexpr std::uint16_t kImageFileExecutableImage = 0x0002;
constexpr std::uint16_t kImageFileDll = 0x2000;

}  // namespace

ExeInfo ReadExeKind(const std::string& Path) {
  const File file(std::fopen(Path.c_str(), "rb"));
  if (!file) throw InOutError(std::strerror(errno));
  std::FILE* f = file.get();

  unsigned char dosHeader[64];
  ReadAt(f, 0, dosHeader, sizeof dosHeader);
  if (Le16(dosHeader) != kMz) throw InOutError("Dos signature not present");

  // Kept in 64 bits so that adding 54 or 24 below cannot wrap around for an offset near 4 GB.
  const std::uint64_t newHeader = Le32(dosHeader + 60);
  unsigned char signature[4];
  ReadAt(f, newHeader, signature, sizeof signature);

  ExeInfo info;
  switch (Le16(signature)) {
    case kLe:
      info.Kind = ExeKind::ekLe;
      break;
    case kNe: {
      unsigned char targetSystem = 0;
      ReadAt(f, newHeader + 54, &targetSystem, 1);
      info.Kind = targetSystem == 1   ? ExeKind::ekNeOs2
                  : targetSystem == 2 ? ExeKind::ekNeWindows
                                      : ExeKind::ekNeOther;
      break;
    }
    case kPe: {
      info.Kind = ExeKind::ekPe;
      unsigned char fileHeader[20];
      // The 20-byte file header follows the 4-byte signature; its last two bytes are the
      // characteristics.
      ReadAt(f, newHeader + 4, fileHeader, sizeof fileHeader);
      const std::uint16_t characteristics = Le16(fileHeader + 18);
      if ((characteristics & kImageFileExecutableImage) == 0)
        throw InOutError("File is not executable");
      if (characteristics & kImageFileDll) {
        info.Kind = ExeKind::ekPeDll;
      } else {
        unsigned char optionalHeader[224];
        // 24 is the signature plus the file header (4 + 20). A file that ends before all 224 bytes
        // throws here.
        ReadAt(f, newHeader + 24, optionalHeader, sizeof optionalHeader);
        info.Subsystem = Le16(optionalHeader + 68);
      }
      break;
    }
    default:
      info.Kind = ExeKind::ekDos;
  }
  return info;
}

LineCollector::LineCollector(std::vector<std::string>& output,
                             const OutputLineHandler& onOutputLine)
    : Output(output), OnOutputLine(onOutputLine) {}

// LF only sets a flag; text is stored by a CR, a full buffer or Finish. "10%\r20%\r\n" leaves one
// entry, "20%", because no LF came between the two CRs.
void LineCollector::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      StartNewEntry = true;
      LineWasSplit = false;
    } else if (c == '\r') {
      if (LineLength == 0 && LineWasSplit) {
        // The line ended exactly where it was split: all of it is stored, and the next CR
        // text replaces its last piece, as after any other CR.
        StartNewEntry = false;
        LineWasSplit = false;
      } else {
        FlushCapturedLine();
      }
    } else {
      LineBuffer[static_cast<std::size_t>(LineLength++)] = c;
      LineWasSplit = false;
      if (LineLength == kMaxLine) {
        // A full buffer is appended even after a bare CR. A line of 300 characters becomes entries
        // of 256 and 44.
        StartNewEntry = true;
        FlushCapturedLine();
        // The rest of a long line goes into an entry of its own instead of replacing these
        // 256 characters at the line's CR.
        StartNewEntry = true;
        LineWasSplit = true;
      }
    }
  }
}

void LineCollector::Finish() {
  // Nothing pending after a bare CR, or right after a split: a flush would only replace the
  // stored line with an empty text or add an empty entry that the output never had.
  if (LineLength == 0 && (LineWasSplit || !StartNewEntry)) return;
  // Also reached with nothing collected when the output ended in LF or never came; an empty last
  // entry is stored then.
  FlushCapturedLine();
}

void LineCollector::FlushCapturedLine() {
  LineBuffer[static_cast<std::size_t>(LineLength)] = '\0';
  const char* begin = LineBuffer.data();
  std::string text(begin, std::find(begin, begin + LineLength, '\0'));
  // The empty check protects back(), which needs at least one entry.
  if (StartNewEntry || Output.empty())
    Output.push_back(std::move(text));
  else
    Output.back() = std::move(text);
  StartNewEntry = false;
  LineLength = 0;
  if (OnOutputLine) OnOutputLine(Output);
}

// The flag inArgument marks an argument that has begun even if it has no characters, so "" yields
// an empty argument. A quote left open runs to the end of the text.
std::vector<std::string> SplitParams(std::string_view params) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (const char c : params) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) args.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) args.push_back(std::move(current));
  return args;
}

std::string CommandExtension(std::string_view commandFile) {
  const std::size_t slash = commandFile.find_last_of('/');
  const std::size_t dot = commandFile.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.d/tool" has no extension, while
  // "a.d/tool.exe" gives ".EXE".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(commandFile.substr(dot));
  // toupper is undefined for negative values, hence the cast through unsigned char.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace tw
