// Times the memory view at its largest: a debug step on a tape of 65537 cells that fills the
// view and scrolls it to the last cell, then one full repaint.
// Run it under a real X server (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "app/MainFrm.h"
#include "dialogs/QtDialogService.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir settingsDir;
  tw::QtDialogService dialogs;
  tw::TfrmMain w(dialogs, std::filesystem::path(settingsDir.path().toStdString()));
  w.AppSettings().Machine.MemSize = 65536;
  w.show();
  QApplication::processEvents();
  w.SetSourceBytes("<+<");

  QElapsedTimer timer;
  timer.start();
  w.btnTraceClick();  // starts the run: shows the first instruction and fills the view
  w.Ui().lbMem->viewport()->repaint();
  const double fill = timer.nsecsElapsed() / 1e6;

  timer.restart();
  w.btnTraceClick();  // '<' from cell 0: the current cell is now the last one
  w.Ui().lbMem->viewport()->repaint();
  const double toLast = timer.nsecsElapsed() / 1e6;

  timer.restart();
  for (int i = 0; i < 100; ++i) w.Ui().lbMem->viewport()->repaint();
  const double repaint = timer.nsecsElapsed() / 1e6 / 100;

  const QModelIndex current = w.Ui().lbMem->currentIndex();
  std::printf("rows %d, current row %d\n", w.Ui().lbMem->model()->rowCount(), current.row());
  std::printf("first debug step (fill 65537 rows, select, repaint): %.2f ms\n", fill);
  std::printf("step to the last cell (select, scroll, repaint):     %.2f ms\n", toLast);
  std::printf("one full repaint:                                    %.2f ms\n", repaint);
  w.btnResetClick();
  return current.row() == 65536 ? 0 : 1;
}
