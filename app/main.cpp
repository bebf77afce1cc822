#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string_view>

#include "about/Version.h"
#include "app/AppIcon.h"
#include "app/Application.h"
#include "app/CloseOnSignal.h"
#include "app/MainFrm.h"
#include "dialogs/QtDialogService.h"
#include "settings/SettingsLocation.h"
#include "source/SourceDocument.h"

namespace {

// --version and --help answer on the terminal and must work without a display.
bool AnswersOnTheTerminal(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-v" || a == "--version" || a == "-h" || a == "--help" || a == "--help-all")
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<QCoreApplication> app = AnswersOnTheTerminal(argc, argv)
                                                    ? std::make_unique<QCoreApplication>(argc, argv)
                                                    : std::make_unique<tw::Application>(argc, argv);
  QApplication::setApplicationName(QStringLiteral(TAPEWRIGHT_NAME));
  QApplication::setApplicationVersion(QStringLiteral(TAPEWRIGHT_VERSION));

  // applicationDirPath resolves links, so a program started through bin/ finds its own folder.
  const tw::SettingsLocation settings = tw::LocateSettingsFile(
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String()));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A development environment for Brainfuck."));
  parser.addHelpOption();
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and the settings file."));
  parser.addOption(version);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A program to open."),
                               QStringLiteral("[file]"));
  parser.process(*app);
  if (parser.isSet(version)) {
    std::printf("tapewright %s\nsettings: %s (%s)\n", TAPEWRIGHT_VERSION, settings.File.c_str(),
                tw::DescribePlace(settings.Place));
    return 0;
  }
  if (parser.positionalArguments().size() > 1) parser.showHelp(2);

  QApplication::setWindowIcon(tw::AppIcon());
  // Lets the desktop match the window to tapewright.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tapewright"));
  // Fontconfig maps "MS Sans Serif" to a face too wide for the designed layouts; Liberation
  // Sans has the metrics the windows were laid out for.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  if (settings.Place == tw::SettingsPlace::PerUser) {
    // Made before the first save needs it; when it cannot be made, that save reports the file.
    std::error_code ec;
    std::filesystem::create_directories(settings.File.parent_path(), ec);
  }
  tw::QtDialogService dialogs;
  tw::TfrmMain frmMain(dialogs, settings.File.parent_path());
  // The terminal answers have returned above, so the application is the window's.
  static_cast<tw::Application&>(*app).SetErrorReporter(
      [&](const QString& message) { dialogs.ShowError(&frmMain, message); });
  tw::CloseOnTerminationSignals(&frmMain, [&frmMain] {
    // A question box is already waiting for the user; a second close would stack another.
    if (!QApplication::activeModalWidget()) frmMain.close();
  });
  frmMain.show();
  frmMain.Document().KeepRecoveryCopies(tw::RecoveryCopy::DefaultFolder());
  // Before a file named on the command line, so that a restored text is offered for saving.
  QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.Document().OfferRecoveredText(); });
  if (!parser.positionalArguments().isEmpty()) {
    // From the event loop, so that an error box stands over the shown window.
    const QString file = parser.positionalArguments().constFirst();
    QTimer::singleShot(0, &frmMain, [&frmMain, file] { frmMain.OpenFile(file); });
  }
  return QApplication::exec();
}
