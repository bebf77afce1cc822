#include <cstdio>
#include <filesystem>
#include <system_error>

#include "about/Version.h"
#include "cli/Commands.h"
#include "settings/SettingsLocation.h"

namespace tw::cli {

namespace {

// The folder of the running executable with links resolved: the kernel's name for it, or,
// where /proc is not mounted, the folder that argv[0] names.
std::filesystem::path ExecutableDir(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  auto named = std::filesystem::weakly_canonical(std::filesystem::absolute(argv0, ec), ec);
  return named.parent_path();
}

}  // namespace

int VersionCommand(int argc, char** argv) {
  // tw lies beside the window's executable, so its own folder is the one whose settings file
  // the window would use.
  const SettingsLocation at = LocateSettingsFile(ExecutableDir(argc > 0 ? argv[0] : "tw"));
  std::printf("tw (Tapewright) %s\nsettings: %s (%s)\n", TAPEWRIGHT_VERSION, at.File.c_str(),
              DescribePlace(at.Place));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw::cli
