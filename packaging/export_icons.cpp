// Writes the application icon into a hicolor theme tree: DIR/NxN/apps/tapewright.png.
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "app/AppIcon.h"

// Draws the application icon at each pixel size given and saves it as a PNG in a folder for that
// size, ending with 1 at the first failure.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) {
    std::fputs("usage: export_icons DIR SIZE...\n", stderr);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    // Text that is no number becomes 0 and is refused before a folder is made.
    if (size <= 0 || !QDir().mkpath(folder) ||
        !tw::AppIconImage(size).save(folder + QStringLiteral("/tapewright.png"))) {
      std::fprintf(stderr, "export_icons: cannot write the %s pixel icon into %s\n", argv[i],
                   argv[1]);
      return 1;
    }
  }
  return 0;
}
