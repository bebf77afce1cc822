// bfd.com: compiles a Brainfuck source into a DOS .com program beside it. Every message ends
// with CR LF and carries one of the markers the IDE looks for: "File assembled", "ERR: File",
// "ERR: Loop" or "WRN: Range".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bfd/DosCodegen.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The source's name with its extension replaced by ".com" (appended when it has none).
std::string TargetName(const std::string& source) {
  const std::size_t slash = source.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = source.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return source + ".com";
  return source.substr(0, dot) + ".com";
}

// C streams report a read error (a directory, an unreadable device) as a status, where an
// ifstream throws from inside its buffer.
bool ReadWhole(const std::string& path, std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char chunk[1 << 16];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, got);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  errno = error;
  return !failed;
}

bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (written && closed) return true;
  const int error = errno;
  std::remove(path.c_str());
  errno = error;
  return false;
}

int Compile(int argc, char** argv) {
  Say("bfd: Brainfuck to DOS .com compiler (Tapewright's stand-in)");
  if (argc != 2) {
    Say("ERR: File - usage: bfd.com SOURCE");
    return 2;
  }
  const std::string source = argv[1];
  std::string program;
  if (!ReadWhole(source, program)) {
    Say("ERR: File - cannot read " + source + ": " + std::strerror(errno));
    return 1;
  }
  if (const auto error = bfd::FindLoopError(program)) {
    Say(std::string("ERR: Loop - unmatched \"") + error->bracket + "\" at line " +
        std::to_string(error->line) + ", column " + std::to_string(error->column));
    return 1;
  }
  const std::string target = TargetName(source);
  if (target == source) {
    Say("ERR: File - " + source + " would be replaced by its own program");
    return 1;
  }
  const auto compiled = bfd::CompileToCom(program);
  if (!compiled) {
    Say("ERR: File - the program is too long for a .com file");
    return 1;
  }
  const long cells = 1L << compiled->tapeBits;
  if (compiled->tapeBits < bfd::kFullTapeBits) {
    Say("WRN: Range - the program is so long that its tape holds only " + std::to_string(cells) +
        " cells instead of " + std::to_string(1L << bfd::kFullTapeBits));
  }
  if (!WriteWhole(target, compiled->image)) {
    Say("ERR: File - cannot write " + target + ": " + std::strerror(errno));
    return 1;
  }
  Say("File assembled: " + target + ", " + std::to_string(compiled->image.size()) +
      " bytes, tape of " + std::to_string(cells) + " cells");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Compile(argc, argv);
  } catch (const std::bad_alloc&) {
    Say("ERR: File - not enough memory");
  } catch (const std::exception& e) {
    Say(std::string("ERR: File - ") + e.what());
  }
  return 1;
}
