// Drives the real main window with what a program can print and with big texts, and reports
// times and memory:
//   - a program that prints 2,000,000 line feeds: Run until the run ends, then until the
//     window is idle (everything painted), and the peak memory;
//   - line feeds forever, then Reset (F2) after two seconds: the time until the run stopped;
//     and without Reset, until the pane is full and the run stops with a message;
//   - 10 MB without a line break;
//   - Extras > Convert to > C of a 5 MB program: the time until its window shows, the memory
//     while it is open and after it closed;
//   - typing into the editor while it holds one line of 1 MB: one of instructions and
//     punctuation, and one of "+>" alone, which offers no place to break a row but anywhere;
//     and into a program of 100 MB in lines of 72 bytes;
//   - the editor widget alone: opening 100 MB of lines and its
//     memory, a key into it and into one line of 1 MB, Select all and Copy, and Ctrl+End;
//   - going back in a long run: mandelbrot paused by Debug (F8) some seconds into its run,
//     then Step back and Run back (to the last breakpoint, and to the start): the time until the
//     window shows the earlier state, and the checkpoints' memory; then, paused again, a Run
//     back over the whole run (no earlier pause) and the longest time the window went without
//     handling its events meanwhile.
// Run it under a real X server (xvfb-run -a) or with QT_QPA_PLATFORM=offscreen.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/MainFrm.h"
#include "app/OutputPane.h"
#include "dialogs/DialogService.h"
#include "machine/Alphabet.h"
#include "source/SourceFile.h"
#include "textview/EditView.h"

namespace {

// Answers every dialog at once, so that nothing waits; messages are kept for the report.
class NoDialogs final : public tw::DialogService {
 public:
  std::vector<QString> messages;
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { messages.push_back(text); }
  int AskYesNoCancel(QWidget*, const QString&, const QString&) override { return tw::IDNO; }
  std::optional<QString> GetOpenFileName(QWidget*, const tw::FileDialogSpec&) override {
    return {};
  }
  std::optional<QString> GetSaveFileName(QWidget*, const tw::FileDialogSpec&) override {
    return {};
  }
  std::optional<QFont> GetFont(QWidget*, const QFont&) override { return {}; }
  std::optional<QString> GetText(QWidget*, const QString&) override { return {}; }
  bool OpenUrl(const QUrl&) override { return true; }
};

// Resident and peak resident memory of this process, in MiB.
double StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024;
  return -1;
}
double RssMiB() {
  return StatusMiB("VmRSS:");
}
double PeakMiB() {
  return StatusMiB("VmHWM:");
}
// Starts a new peak (Linux: "5" resets the peak resident size).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double Ms(const QElapsedTimer& t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Until every pending event is handled and the window painted.
void WaitIdle(tw::TfrmMain& w) {
  QApplication::processEvents();
  w.repaint();
  QApplication::processEvents();
}

// Prints `count` copies of the byte in cell 0, count = factor * 10^levels.
std::string Printing(int byte, int levels, int factor) {
  std::string p(static_cast<std::size_t>(byte), '+');
  for (int i = 0; i < levels; ++i) p += ">++++++++++[";
  p += std::string(static_cast<std::size_t>(levels), '<') + std::string(factor, '.') +
       std::string(static_cast<std::size_t>(levels), '>');
  for (int i = 0; i < levels; ++i) p += i + 1 < levels ? "-]<" : "-]";
  return p;
}

void RunToIdle(tw::TfrmMain& w, const char* what, const std::string& program) {
  w.SetSourceBytes(program);
  WaitIdle(w);
  ResetPeak();
  QElapsedTimer t;
  t.start();
  w.btnRunClick();  // returns when the run has ended
  const double run = Ms(t);
  WaitIdle(w);
  const double idle = Ms(t);
  std::printf("%-34s run %8.1f ms, idle after %8.1f ms, %zu bytes shown, peak %6.0f MiB\n", what,
              run, idle, w.Ui().mmOutput->Text().size(), PeakMiB());
}

void FloodThenReset(tw::TfrmMain& w, NoDialogs& dialogs, int resetAfterMs) {
  w.SetSourceBytes("++++++++++[.]");
  WaitIdle(w);
  ResetPeak();
  dialogs.messages.clear();
  QElapsedTimer t;
  QElapsedTimer sinceReset;
  QTimer::singleShot(resetAfterMs, &w, [&] {
    sinceReset.start();
    QTest::keyClick(w.Ui().mmInput, Qt::Key_F2);
  });
  t.start();
  w.btnRunClick();  // returns once the run has stopped
  const double total = Ms(t);
  std::printf(
      "%-34s Reset after %d ms, stopped %6.1f ms after Reset (%.0f ms in all), "
      "%zu bytes shown, peak %6.0f MiB\n",
      "line feeds forever, then F2:", resetAfterMs, sinceReset.isValid() ? Ms(sinceReset) : -1.0,
      total, w.Ui().mmOutput->Text().size(), PeakMiB());
  for (const QString& m : dialogs.messages)
    std::printf("    message: %s\n", m.toLocal8Bit().constData());
  WaitIdle(w);
}

void ConvertBigProgram(tw::TfrmMain& w) {
  // Loops, moves and output mixed, in lines of 88 instructions (one long line costs the
  // editor dearly on its own: see the typing figure).
  const std::string piece = "[->+>+<<]>>[-<<+>>]<.<";
  std::string program;
  while (program.size() < 5'000'000) program += piece + piece + piece + piece + "\r\n";
  w.SetSourceBytes(program);
  WaitIdle(w);
  const double before = RssMiB();
  ResetPeak();
  QElapsedTimer t;
  double shown = -1;
  double open = -1;
  QString counts;
  QTimer::singleShot(0, &w, [&] {
    // Runs inside the converted-code window's own event loop, once it is up.
    QWidget* frm = QApplication::activeModalWidget();
    if (!frm) return;
    QApplication::processEvents();
    frm->repaint();
    shown = Ms(t);
    open = RssMiB();
    for (QLabel* l : frm->findChildren<QLabel*>())
      if (!l->isHidden()) counts += l->text() + QStringLiteral("  ");
    frm->close();
  });
  t.start();
  w.Actions().C1->trigger();
  const double closed = Ms(t);
  WaitIdle(w);
  std::printf("%-34s %zu bytes: window shown after %.0f ms (%s), closed at %.0f ms\n",
              "Convert to C:", program.size(), shown, counts.trimmed().toLocal8Bit().constData(),
              closed);
  std::printf("%-34s before %.0f MiB, open %.0f MiB, peak %.0f MiB, after closing %.0f MiB\n",
              "  memory:", before, open, PeakMiB(), RssMiB());
}

// `keys` characters typed into the middle of `line` (a text of any lines), then erased with
// Backspace; the time to open counts from setting the text to the window painted.
void TypeIntoLongLine(tw::TfrmMain& w, const char* what, const std::string& line, int keys) {
  if (qEnvironmentVariableIsSet("TW_NOSHAPING")) {
    QFont f = w.Ui().mmInput->font();
    f.setStyleStrategy(QFont::PreferNoShaping);
    w.Ui().mmInput->setFont(f);
  }
  QElapsedTimer open;
  open.start();
  w.SetSourceBytes(line);
  WaitIdle(w);
  const double opened = Ms(open);
  w.Ui().mmInput->setFocus();
  w.Ui().mmInput->SetSelection(line.size() / 2, line.size() / 2);
  WaitIdle(w);
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < keys; ++i) {
    QTest::keyClick(w.Ui().mmInput, Qt::Key_Plus, Qt::NoModifier);
    WaitIdle(w);
  }
  const double typed = Ms(t) / keys;
  t.restart();
  for (int i = 0; i < keys; ++i) {
    QTest::keyClick(w.Ui().mmInput, Qt::Key_Backspace);
    WaitIdle(w);
  }
  const double erased = Ms(t) / keys;
  std::printf(
      "%-34s %zu bytes: open %.0f ms, %.1f ms per typed key, %.1f ms per Backspace (painted)\n",
      what, w.SourceBytes().size(), opened, typed, erased);
}

// Key to repaint, averaged over `keys` keys typed at the caret.
double MsPerKey(tw::EditView& view, int keys) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < keys; ++i) {
    QTest::keyClick(&view, Qt::Key_Plus);
    view.viewport()->repaint();
  }
  return Ms(t) / keys;
}

void EditViewAtScale() {
  tw::EditView view;
  view.setFont(QFont("Courier New", 8));
  view.resize(1024, 700);
  view.show();
  view.setFocus();
  QApplication::processEvents();

  std::string line;
  while (line.size() < (1u << 20)) line += "+>";
  view.SetBytes(line);
  view.SetSelection(line.size() / 2, line.size() / 2);
  view.viewport()->repaint();
  std::printf("%-34s %.2f ms per key (painted)\n",
              "editor, one line of 1 MB of \"+>\":", MsPerKey(view, 20));
  view.SetBytes({});

  // From a file, as Open reads it: the memory counts the text and everything made for it.
  QTemporaryDir dir;
  const QString path = dir.filePath("big.b");
  {
    const std::string row =
        "[->+>+<<]>>[-<<+>>]<.<[->>+<<]>>>[-]<<<+++++++++++++++++++++++++++++++\r\n";
    std::string big;
    while (big.size() < 100'000'000) big += row;
    std::ofstream(path.toStdString(), std::ios::binary) << big;
  }
  const double before = RssMiB();
  QElapsedTimer t;
  t.start();
  auto loaded = tw::LoadSourceFile(path);
  const std::size_t size = std::get<std::string>(loaded).size();
  view.SetBytes(std::move(std::get<std::string>(loaded)));
  view.viewport()->repaint();
  const double opened = Ms(t);
  std::printf("%-34s %zu bytes in %zu lines: %.0f ms, %.2f bytes of memory per byte\n",
              "editor, opening 100 MB:", size, view.Text().LineCount(), opened,
              (RssMiB() - before) * 1024 * 1024 / static_cast<double>(size));
  view.SetSelection(size / 2, size / 2);
  view.viewport()->repaint();
  std::printf("%-34s %.2f ms per key (painted)\n",
              "editor, a key into 100 MB:", MsPerKey(view, 20));
  t.restart();
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  view.viewport()->repaint();
  std::printf("%-34s %.2f ms (painted)\n", "editor, Ctrl+End in 100 MB:", Ms(t));
  t.restart();
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  std::printf("%-34s %.0f ms\n", "editor, Select all + Copy 100 MB:", Ms(t));
}

// Runs mandelbrot (from TW_SHARED_DIR or ../shared), presses Debug after `pauseMs` or halfway
// through a whole run when that is shorter, and goes back from there.
void GoBackInMandelbrot(tw::TfrmMain& w, int pauseMs) {
  const char* shared = std::getenv("TW_SHARED_DIR");
  std::ifstream in(std::string(shared ? shared : "../shared") + "/bench/programs/mandelbrot.b",
                   std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (program.empty()) {
    std::printf("going back: mandelbrot.b not found; set TW_SHARED_DIR\n");
    return;
  }
  w.SetSourceBytes(program);
  WaitIdle(w);
  QElapsedTimer t;
  t.start();
  w.btnRunClick();
  const double whole = Ms(t);
  WaitIdle(w);
  // Other work on the machine makes runs take longer or shorter: half a run leaves room.
  const int pauseAt = std::min(pauseMs, static_cast<int>(whole / 2));
  const double rssBefore = RssMiB();
  QTimer::singleShot(pauseAt, &w, [&] { QTest::keyClick(w.Ui().mmInput, Qt::Key_F8); });
  t.start();
  w.btnRunClick();  // returns at the pause
  const double paused = Ms(t);
  WaitIdle(w);
  const auto& history = w.Runner().History();
  std::printf("%-34s a whole run %.0f ms; Debug pressed at %d ms, paused at %.0f ms, %s, %s\n",
              "going back in mandelbrot:", whole, pauseAt, paused,
              w.Ui().sbPanels[2]->text().toLocal8Bit().constData(),
              w.windowTitle().toLocal8Bit().constData());
  if (!w.Runner().Executing()) {
    std::printf("  the run ended before Debug came; nothing to go back in\n");
    return;
  }
  std::printf(
      "%-34s %zu checkpoints, %.1f MiB, one every %lld moves; records %.1f MiB; resident "
      "%.0f MiB (%.0f before the run)\n",
      "  checkpoints:", history.CheckpointCount(),
      static_cast<double>(history.CheckpointBytes()) / (1 << 20),
      static_cast<long long>(history.Interval()),
      static_cast<double>(history.RecordBytes()) / (1 << 20), RssMiB(), rssBefore);
  const auto timed = [&](const char* what, QAction* action) {
    const QString before = w.Ui().sbPanels[2]->text();
    QElapsedTimer b;
    b.start();
    action->trigger();
    WaitIdle(w);
    std::printf("%-34s %7.1f ms, %s -> %s, output %zu bytes\n", what, Ms(b),
                before.toLocal8Bit().constData(),
                w.Ui().sbPanels[2]->text().toLocal8Bit().constData(),
                w.Ui().mmOutput->Text().size());
  };
  timed("  Step back (the first, compiles):", w.Actions().Stepback1);
  for (int i = 0; i < 3; ++i) timed("  Step back:", w.Actions().Stepback1);
  // A breakpoint on the instruction where it stands, which the run passed many times.
  const std::int32_t here = w.Machine().InstrPos;
  w.Runner().SetBreakpoints({here});
  timed("  Run back to the last breakpoint:", w.Actions().Runback1);
  timed("  Run back to the one before:", w.Actions().Runback1);
  w.Runner().SetBreakpoints({});
  timed("  Run back to the start:", w.Actions().Runback1);
  t.start();
  w.btnRunClick();
  std::printf("%-34s %.0f ms, %s, output %zu bytes\n", "  Run from the start again:", Ms(t),
              w.Ui().sbPanels[2]->text().toLocal8Bit().constData(), w.Ui().mmOutput->Text().size());
  WaitIdle(w);

  // Paused as before, then a breakpoint on the first instruction, which the run meets only at
  // its start: Run back replays the whole run looking for an earlier pause. The longest time
  // the window went without turning its event loop tells whether it froze meanwhile.
  QTimer::singleShot(pauseAt, &w, [&] { QTest::keyClick(w.Ui().mmInput, Qt::Key_F8); });
  w.btnRunClick();
  WaitIdle(w);
  if (!w.Runner().Executing()) {
    std::printf("  the run ended before Debug came\n");
    return;
  }
  const std::string& text = w.Machine().ProgramText;
  const auto first = static_cast<std::int32_t>(text.find_first_not_of(tw::MaskChar) + 1);
  w.Runner().SetBreakpoints({first});
  QElapsedTimer gap;
  double longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, Ms(gap));
    gap.restart();
  });
  gap.start();
  tick.start();
  timed("  Run back, no earlier pause:", w.Actions().Runback1);
  tick.stop();
  std::printf("%-34s %.1f ms\n", "  longest without events:", std::max(longest, Ms(gap)));
  w.Runner().SetBreakpoints({});
  w.btnResetClick();
  WaitIdle(w);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir settingsDir;
  NoDialogs dialogs;
  tw::TfrmMain w(dialogs, std::filesystem::path(settingsDir.path().toStdString()));
  w.resize(1024, 768);
  w.show();
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) std::printf("(the window did not become active)\n");
  std::printf("start: %.0f MiB resident\n", RssMiB());

  // Names on the command line pick scenarios: lines, flood, limit, nobreak, convert, typing,
  // nobreaktyping, bigtyping, editview, back.
  const QStringList picked = app.arguments().mid(1);
  auto wanted = [&](const char* name) { return picked.isEmpty() || picked.contains(name); };
  if (wanted("lines")) RunToIdle(w, "2,000,000 line feeds:", Printing('\n', 6, 2));
  if (wanted("flood")) {
    FloodThenReset(w, dialogs, 300);
    FloodThenReset(w, dialogs, 2000);
  }
  if (wanted("limit")) RunToIdle(w, "line feeds up to the 64 MiB limit:", "++++++++++[.]");
  if (wanted("nobreak")) RunToIdle(w, "10,000,000 bytes, no line break:", Printing('A', 7, 1));
  if (wanted("convert")) ConvertBigProgram(w);
  if (wanted("typing")) {
    std::string line;
    while (line.size() < (1u << 20)) line += "+-><.,[]";
    TypeIntoLongLine(w, "typing into one long line:", line, 10);
  }
  if (wanted("nobreaktyping")) {
    std::string line;
    while (line.size() < (1u << 20)) line += "+>";
    TypeIntoLongLine(w, "typing into 1 MB of \"+>\":", line, 3);
  }
  if (wanted("bigtyping")) {
    const std::string row =
        "[->+>+<<]>>[-<<+>>]<.<[->>+<<]>>>[-]<<<+++++++++++++++++++++++++++++++\r\n";
    std::string big;
    while (big.size() < 100'000'000) big += row;
    TypeIntoLongLine(w, "typing into a 100 MB program:", big, 3);
  }
  if (wanted("editview")) EditViewAtScale();
  if (wanted("back")) GoBackInMandelbrot(w, 5000);
  return 0;
}
