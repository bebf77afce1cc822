#pragma once

#include <QObject>

#include "machine/Debugging.h"
#include "source/BreakpointMarks.h"

namespace tw {

class EditorAdapter;
class MemoryModel;
class RunControl;
struct MachineSettings;

// The debugger's window side: breakpoint marks in the editor, which move with the text, and the
// watched cells shown in the memory view; both handed to run control, which pauses on them.
class DebuggerUi final : public QObject {
  Q_OBJECT

 public:
  DebuggerUi(EditorAdapter& editor, RunControl& run, MemoryModel& memory,
             const MachineSettings& settings, QObject* parent = nullptr);

  // Marks or unmarks the instruction left of the caret, the one Run to cursor aims at; nothing
  // when that is no instruction.
  void Togglebreakpoint1Click();
  void Clearallbreakpoints1Click();
  const BreakpointMarks& Breakpoints() const { return breakpoints_; }

  // A second watch on a cell, or on the pointer reaching it, replaces the first.
  void AddWatch(const Watch& watch);
  void ClearWatches();
  bool HasWatches() const;

 private:
  // Shows the marks and hands their positions to run control.
  void BreakpointsChanged();
  void WatchesChanged();

  EditorAdapter& editor_;
  RunControl& run_;
  MemoryModel& memory_;
  const MachineSettings& settings_;
  BreakpointMarks breakpoints_;
};

}  // namespace tw
