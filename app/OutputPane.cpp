/*
 * Stores printed bytes at once but spaces out the redraws, so that many small Appends share one
 * refresh.
 */
#include "app/OutputPane.h"

namespace tw {

OutputPane::OutputPane(QWidget* parent) : ByteTextView(Wrap::AtWidth, parent) {
  SetMaxRows(kMaxDisplayRows);
  displayTimer_.setSingleShot(true);
  connect(&displayTimer_, &QTimer::timeout, this, &OutputPane::ShowPending);
  sinceDisplay_.start();
}

bool OutputPane::Append(const std::string& text) {
  // A text that would pass the limit is refused whole, never cut.
  if (Bytes().size() + text.size() > kMaxTextBytes) return false;
  AppendBytes(text);
  // With 20 ms gone since the last display, the timer gets the remaining 30 ms.
  if (sinceDisplay_.elapsed() >= kDisplayIntervalMs)
    ShowPending();
  else if (!displayTimer_.isActive())
    displayTimer_.start(kDisplayIntervalMs - static_cast<int>(sinceDisplay_.elapsed()));
  return true;
}

void OutputPane::Clear() {
  displayTimer_.stop();
  ClearBytes();
}

void OutputPane::ShowPending() {
  displayTimer_.stop();
  sinceDisplay_.restart();
  Refresh();
}

}  // namespace tw
