/*
 * Keeps the breakpoint marks here and the watches in run control, and republishes the full list
 * after a change. Marks go to the editor and to run control, watched cells to the memory view.
 */
#include "app/DebuggerUi.h"

#include "app/EditorAdapter.h"
#include "app/MemoryView.h"
#include "runcontrol/RunControl.h"

namespace tw {

DebuggerUi::DebuggerUi(EditorAdapter& editor, RunControl& run, MemoryModel& memory,
                       const MachineSettings& settings, QObject* parent)
    : QObject(parent), editor_(editor), run_(run), memory_(memory), settings_(settings) {
  // Edits above a mark shift it, so run control needs new positions whenever Edit returns true.
  connect(&editor_, &EditorAdapter::Edited, this, [this](int pos, int removed, int added) {
    if (breakpoints_.Edit(pos, removed, added)) BreakpointsChanged();
  });
}

void DebuggerUi::Togglebreakpoint1Click() {
  const int caret = editor_.Caret();
  const auto byte = editor_.ByteBefore(caret);
  if (!byte || !OpTable(settings_.Instructions).IsInstruction(static_cast<char>(*byte))) return;
  // The mark is the zero-based offset of the byte itself: caret 5 toggles offset 4.
  breakpoints_.Toggle(caret - 1);
  BreakpointsChanged();
}

void DebuggerUi::Clearallbreakpoints1Click() {
  breakpoints_.Clear();
  BreakpointsChanged();
}

void DebuggerUi::BreakpointsChanged() {
  editor_.ShowBreakpoints(breakpoints_.Positions());
  std::vector<std::int32_t> positions;
  for (const std::int64_t pos : breakpoints_.Positions())
    positions.push_back(static_cast<std::int32_t>(pos + 1));
  // Run control counts one higher than the marks, so offset 4 is handed over as 5.
  run_.SetBreakpoints(std::move(positions));
}

void DebuggerUi::AddWatch(const Watch& watch) {
  run_.AddWatch(watch);
  WatchesChanged();
}

void DebuggerUi::ClearWatches() {
  run_.ClearWatches();
  WatchesChanged();
}

bool DebuggerUi::HasWatches() const {
  return !run_.Watches().empty();
}

void DebuggerUi::WatchesChanged() {
  // Read back from run control, which owns the list.
  std::vector<std::int32_t> cells;
  for (const Watch& w : run_.Watches()) cells.push_back(w.cell);
  memory_.SetWatchedCells(std::move(cells));
}

}  // namespace tw
