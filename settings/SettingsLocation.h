#pragma once

#include <filesystem>
#include <string>

namespace tw {

// A copy in a folder the user can write keeps its settings beside the executable, so it can be
// carried around; an installed copy keeps them in the user's configuration folder.
enum class SettingsPlace { BesideProgram, PerUser };

struct SettingsLocation {
  std::filesystem::path File;
  SettingsPlace Place = SettingsPlace::BesideProgram;
};

// The decision itself, without looking at the disk or the environment. `xdgConfigHome` and
// `home` are the values of those variables, empty when unset.
SettingsLocation ChooseSettingsLocation(const std::filesystem::path& executableDir,
                                        bool executableDirWritable,
                                        const std::string& xdgConfigHome, const std::string& home);

// Whether a file can be created in `folder` right now: tried, not guessed from the permission
// bits, which say nothing about read-only mounts and too much for root.
bool CanCreateFilesIn(const std::filesystem::path& folder);

// The settings file for a program in `executableDir`, from the disk and the environment.
SettingsLocation LocateSettingsFile(const std::filesystem::path& executableDir);

// "beside the program" or "per user", for --version.
const char* DescribePlace(SettingsPlace place);

}  // namespace tw
