#include <QApplication>

#include "app/AppIcon.h"
#include "app/MainFrm.h"
#include "dialogs/QtDialogService.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tapewright"));
  QApplication::setWindowIcon(tw::AppIcon());
  // Fontconfig maps "MS Sans Serif" to a face too wide for the designed layouts; Liberation
  // Sans has the metrics the windows were laid out for.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  tw::QtDialogService dialogs;
  tw::TfrmMain frmMain(dialogs);
  frmMain.show();
  return QApplication::exec();
}
