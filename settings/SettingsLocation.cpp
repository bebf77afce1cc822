/*
 * Decides which config.ini the program uses. LocateSettingsFile gathers the facts, a trial file
 * creation and two environment variables, and passes them to ChooseSettingsLocation, which decides
 * from its arguments alone. The program's own folder wins whenever it is writable.
 */
#include "settings/SettingsLocation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "settings/Settings.h"

namespace tw {

namespace {

// An unset variable and an empty one both come back as empty text, since building a string from
// null is not allowed.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

SettingsLocation ChooseSettingsLocation(const std::filesystem::path& executableDir,
                                        bool executableDirWritable,
                                        const std::string& xdgConfigHome, const std::string& home) {
  if (executableDirWritable) return {SettingsFilePath(executableDir), SettingsPlace::BesideProgram};
  // The base directory rules ignore a relative XDG_CONFIG_HOME.
  std::filesystem::path base;
  if (!xdgConfigHome.empty() && std::filesystem::path(xdgConfigHome).is_absolute())
    base = xdgConfigHome;
  else if (!home.empty())
    base = std::filesystem::path(home) / ".config";
  // Without any home the file stays where it was; saving it then reports why it failed.
  if (base.empty()) return {SettingsFilePath(executableDir), SettingsPlace::BesideProgram};
  // With home "/home/u" and no XDG_CONFIG_HOME this gives "/home/u/.config/tapewright/config.ini".
  return {base / "tapewright" / "config.ini", SettingsPlace::PerUser};
}

bool CanCreateFilesIn(const std::filesystem::path& folder) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".tapewright-probe-%08x", static_cast<unsigned>(random()));
    const std::filesystem::path probe = folder / name;
    // The "x" makes creation fail if the name exists, so the probe can neither empty nor later
    // delete a file that was already there.
    std::FILE* f = std::fopen(probe.string().c_str(), "wbx");
    if (f) {
      std::fclose(f);
      // With an error code the removal does not throw, and a failed one does not change the
      // answer.
      std::error_code ec;
      std::filesystem::remove(probe, ec);
      return true;
    }
    // Only a name collision is worth another random name; other errors concern the folder or the
    // path and settle the answer.
    if (errno != EEXIST) return false;
  }
  return false;
}

SettingsLocation LocateSettingsFile(const std::filesystem::path& executableDir) {
  return ChooseSettingsLocation(executableDir, CanCreateFilesIn(executableDir),
                                Environment("XDG_CONFIG_HOME"), Environment("HOME"));
}

const char* DescribePlace(SettingsPlace place) {
  return place == SettingsPlace::PerUser ? "per user" : "beside the program";
}

}  // namespace tw
