// Renders the windows as a user sees them, for the README: screenshots OUTPUT_DIR [MANDELBROT.b].
// Run it under a real X server (xvfb-run) so that fonts and styles are the desktop's. Given the
// mandelbrot program, it also runs it under a changed instruction set, for the warning panel and
// an 11-digit move count in the status bar.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include "about/AboutFrm.h"
#include "app/DebuggerUi.h"
#include "app/MainFrm.h"
#include "app/MemoryViewMenu.h"
#include "app/ProfileUi.h"
#include "dialogs/QtDialogService.h"
#include "source/SourceDocument.h"
#include "tests/support/EditorProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(out);
  tw::QtDialogService dialogs;
  tw::TfrmMain w(dialogs);
  w.show();
  QTimer::singleShot(300, [&] {
    w.SetSourceBytes(
        "Hello world: prints a greeting\r\n"
        "++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]\r\n"
        ">>.>---.+++++++..+++.>>.<-.<.+++.------.--------.>>+.>++.\r\n");
    w.grab().save(out + QStringLiteral("/main-window.png"));
    for (int i = 0; i < 40; ++i) w.btnTraceClick();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/debug-session.png"));
    w.btnRunClick();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/after-run.png"));
    w.About().show();
    QApplication::processEvents();
    w.About().grab().save(out + QStringLiteral("/about.png"));
    w.About().hide();
    // The debugger: a run paused at a breakpoint in a loop, then at a watched cell.
    w.btnResetClick();
    w.SetSourceBytes(
        "Multiplies: cell 1 gets 3 for each pass of the loop\r\n"
        "+++++[>+++<-]>.\r\n");
    tw::SetCaret(*w.Ui().mmInput, 59);  // after the '>' in the loop
    w.Actions().Togglebreakpoint1->trigger();
    tw::SetCaret(*w.Ui().mmInput, 67);  // after the '.'

    w.Actions().Togglebreakpoint1->trigger();
    w.btnRunClick();
    w.btnRunClick();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/breakpoint.png"));
    w.Actions().Clearallbreakpoints1->trigger();
    w.MemoryMenu().lbMemContextPopup(
        w.Ui().lbMem->visualRect(w.Ui().lbMem->model()->index(1, 0)).center());
    w.MemoryMenu().pmMemory->hide();
    w.MemoryMenu().Pausewhenthiscellchanges1->trigger();
    w.btnRunClick();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/watch.png"));

    // Going back: paused at the fourth pass of a printing loop, then Run back to the third.
    w.btnResetClick();
    w.Debugger().ClearWatches();
    w.SetSourceBytes(
        "Prints A to E: one letter per pass\r\n"
        "++++++++[>++++++++<-]>+>+++++[<.+>-]\r\n");
    tw::SetCaret(*w.Ui().mmInput, 67);  // after the '.' in the loop
    w.Actions().Togglebreakpoint1->trigger();
    for (int i = 0; i < 4; ++i) w.btnRunClick();
    w.Actions().Runback1->trigger();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/run-back.png"));
    w.Actions().Clearallbreakpoints1->trigger();

    w.btnResetClick();  // a paused run would be refused at the close with a box

    // The profile: the heat map, the hottest loop and the list of loops.
    w.Debugger().ClearWatches();
    w.SetSourceBytes(
        "Hello world profiled: the heat shows where the moves go\r\n"
        "++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]\r\n"
        ">>.>---.+++++++..+++.>>.<-.<.+++.------.--------.>>+.>++.\r\n");
    // A little wider than designed, so that the status bar has room for the hottest loop.
    const QSize designed = w.size();
    w.resize(designed.width() + 160, designed.height());
    w.Actions().Profile1->trigger();
    w.Actions().Profileloops1->trigger();
    QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/profile.png"));
    w.resize(designed);
    w.Profiler().dlgLoops->grab().save(out + QStringLiteral("/profile-loops.png"));
    w.Profiler().dlgLoops->hide();
    w.Document().Modified = false;  // nothing to ask at the close

    if (argc > 2) {
      QTemporaryDir settings;
      QFile ini(settings.filePath(QStringLiteral("config.ini")));
      if (ini.open(QIODevice::WriteOnly)) ini.write("[Main]\r\nInstr1=-\r\nInstr2=+\r\n");
      ini.close();
      QFile program(QString::fromLocal8Bit(argv[2]));
      if (program.open(QIODevice::ReadOnly)) {
        tw::TfrmMain custom(dialogs, std::filesystem::path(settings.path().toStdString()));
        custom.show();
        custom.SetSourceBytes(program.readAll().toStdString());
        custom.Actions().Codewithmyinstructions1->trigger();  // into the changed characters
        custom.btnRunClick();
        QApplication::processEvents();
        custom.grab().save(out + QStringLiteral("/warning-and-status.png"));
        custom.Document().Modified = false;
        custom.close();
      }
    }
    QApplication::quit();
  });
  return QApplication::exec();
}
