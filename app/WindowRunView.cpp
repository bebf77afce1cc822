/*
 * Carries out run control's display requests by handing them to the window's widgets, the editor
 * adapter and the dialog service, and answers its questions from the same places. Captions and
 * status texts are read as UTF-8, while messages and pause reasons go through DecodeAnsi. The four
 * references must outlive this object; the profile view and the actions are set later, and calls
 * for them do nothing until then.
 */
#include "app/WindowRunView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QStatusBar>
#include <QTime>
#include <chrono>

#include "app/EditorAdapter.h"
#include "app/InputPanel.h"
#include "app/MainActions.h"
#include "app/MainWindowUi.h"
#include "app/MemoryView.h"
#include "app/OutputPane.h"
#include "app/ProfileUi.h"
#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"
#include "textview/EditView.h"

namespace tw {

WindowRunView::WindowRunView(QMainWindow& window, MainWindowUi& ui, EditorAdapter& editor,
                             DialogService& dialogs)
    : window_(window), ui_(ui), editor_(editor), dialogs_(dialogs) {}

std::string WindowRunView::EditorText() const {
  return editor_.Bytes();
}

bool WindowRunView::EditorIsEmpty() const {
  return editor_.IsEmpty();
}

std::int64_t WindowRunView::EditorSelectionStart() const {
  return editor_.SelectionStart();
}

void WindowRunView::SetEditorReadOnly(bool readOnly) {
  editor_.SetReadOnly(readOnly);
}

void WindowRunView::SelectInEditor(std::int64_t start, std::int64_t length) {
  editor_.Select(start, length);
}

void WindowRunView::CollapseEditorSelection() {
  editor_.CollapseSelection();
}

void WindowRunView::SetCaption(const std::string& caption) {
  window_.setWindowTitle(QString::fromStdString(caption));
}

void WindowRunView::SetStatusText(int panel, const std::string& text) {
  // The index is not checked here, so the caller must pass a panel that exists.
  ui_.sbPanels[panel]->setText(QString::fromStdString(text));
}

void WindowRunView::ClearOutputPane() {
  ui_.mmOutput->Clear();
}

bool WindowRunView::AppendToOutputPane(const std::string& text) {
  return ui_.mmOutput->Append(text);
}

void WindowRunView::ShowInputPanel(bool show) {
  // Focus inside the panel would otherwise go nowhere when the panel hides; typing goes on in
  // the editor.
  if (ui_.pnInputControls->ShowPanel(show)) editor_.Widget().setFocus();
}

std::int64_t WindowRunView::MemoryRowCount() const {
  return ui_.memoryModel->rowCount();
}

void WindowRunView::SetMemoryRowCount(std::int64_t rows) {
  ui_.memoryModel->SetRowCount(rows);
}

void WindowRunView::ShowCurrentCell(std::int64_t row) {
  const QModelIndex index = ui_.memoryModel->index(static_cast<int>(row), 0);
  ui_.lbMem->setCurrentIndex(index);
  // Setting the same current index again changes nothing, so this brings the row back if the user
  // has scrolled away.
  ui_.lbMem->scrollTo(index);
  // Redraws all visible rows, even when the current row stayed the same.
  ui_.lbMem->viewport()->update();
}

void WindowRunView::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(&window_, DecodeAnsi(text));
}

// The panels make way for the reason until the run goes on.
void WindowRunView::ShowPauseReason(const std::string& text) {
  // The message has no timeout: it stays until an empty text clears it or another message replaces
  // it.
  if (text.empty())
    ui_.sbTop->clearMessage();
  else
    ui_.sbTop->showMessage(DecodeAnsi(text));
}

void WindowRunView::ProcessPendingEvents() {
  // User input is included, so a key or click such as Reset can call back into run control before
  // this returns; the caller must check its state again afterwards.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::uint32_t WindowRunView::TickCount() const {
  using namespace std::chrono;
  // Wraps after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right interval
  // across the wrap: 5 - 4294967290 is 11.
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WindowRunView::ShowProfile(const RunProfile* profile) {
  if (profile_) profile_->ShowProfile(profile);
}

void WindowRunView::ShowCanGoBack(bool can) {
  if (actions_) actions_->ShowCanGoBack(can);
}

int WindowRunView::SecondsOfDay() const {
  // Local time, 0 to 86399, with the fraction dropped: 01:00:00.999 gives 3600. It starts again
  // from 0 at midnight.
  return QTime::currentTime().msecsSinceStartOfDay() / 1000;
}

}  // namespace tw
