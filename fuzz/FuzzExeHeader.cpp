// The executable header reader on any file: it classifies it or throws InOutError, nothing
// else, and never reads out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "compiler/ConsoleApp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("tw-fuzz-exe-" + std::to_string(getpid())))
          .string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    tw::ReadExeKind(path);
  } catch (const tw::InOutError&) {
  }
  std::remove(path.c_str());
  return 0;
}
