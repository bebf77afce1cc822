#include <QCoreApplication>
#include <cstdio>
#include <filesystem>

#include "about/Version.h"
#include "cli/Commands.h"
#include "settings/SettingsLocation.h"

namespace tw::cli {

int VersionCommand(int argc, char** argv) {
  // tw lies beside the window's executable, so its own folder (links resolved) is the one whose
  // settings file the window would use.
  QCoreApplication app(argc, argv);
  const SettingsLocation at = LocateSettingsFile(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));
  std::printf("tw (Tapewright) %s\nsettings: %s (%s)\n", TAPEWRIGHT_VERSION, at.File.c_str(),
              DescribePlace(at.Place));
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tw::cli
