#include <QApplication>

#include "app/MainFrm.h"
#include "app/QtDialogService.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tapewright"));
  tw::QtDialogService dialogs;
  tw::TfrmMain frmMain(dialogs);
  frmMain.show();
  return QApplication::exec();
}
