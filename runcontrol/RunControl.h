#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "about/Version.h"
#include "machine/Debugging.h"
#include "machine/Execution.h"
#include "machine/MachineState.h"
#include "machine/NativeRun.h"
#include "machine/Profile.h"
#include "machine/RunHistory.h"

namespace tw {

inline constexpr const char* kAppTitle = TAPEWRIGHT_NAME;
// Why a Profile run will show no heat map.
inline constexpr const char* kProfileEndedText = "Profile ended: the run went back";

// Everything run control changes or asks of the window. Texts are 8-bit; offsets into the
// editor text count a line break as the two characters CR LF, 0-based.
class RunView {
 public:
  virtual ~RunView() = default;

  virtual std::string EditorText() const = 0;
  virtual bool EditorIsEmpty() const = 0;
  virtual std::int64_t EditorSelectionStart() const = 0;
  virtual void SetEditorReadOnly(bool readOnly) = 0;
  virtual void SelectInEditor(std::int64_t start, std::int64_t length) = 0;
  // Selection length 0; the caret stays where the selection began.
  virtual void CollapseEditorSelection() = 0;

  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetStatusText(int panel, const std::string& text) = 0;

  virtual void ClearOutputPane() = 0;
  // Appends text whose line breaks are already CR LF. Returns false when the pane is full and
  // could not take the text.
  virtual bool AppendToOutputPane(const std::string& text) = 0;
  // Shows the input panel and focuses its text field, or hides it and empties both fields.
  virtual void ShowInputPanel(bool show) = 0;

  virtual std::int64_t MemoryRowCount() const = 0;
  virtual void SetMemoryRowCount(std::int64_t rows) = 0;
  // Selects the row of the current cell, scrolls it into view and repaints the list.
  virtual void ShowCurrentCell(std::int64_t row) = 0;

  virtual void ShowMessage(const std::string& text) = 0;
  // Why a free run paused, beyond what a debug step shows (a watch that fired); empty clears it.
  virtual void ShowPauseReason(const std::string& text) = 0;
  virtual void ProcessPendingEvents() = 0;
  // The profile of a Profile run, given when that run stops however it stops; null when a run
  // starts, which takes the last profile away.
  virtual void ShowProfile(const RunProfile* profile) { (void)profile; }
  // Whether Step back and Run back have somewhere to go (RunControl::CanGoBack); told again
  // whenever that may have changed.
  virtual void ShowCanGoBack(bool can) { (void)can; }
  // The system's millisecond tick counter.
  virtual std::uint32_t TickCount() const = 0;
  // Local time of day in whole seconds since midnight.
  virtual int SecondsOfDay() const = 0;
};

// Starts, runs, steps, pauses and stops the machine and keeps the window's displays in step.
// The window's command handlers are one-line calls into this class.
class RunControl final : private MachineHooks {
 public:
  // The event loop is entered from a free run only when this many milliseconds have passed
  // since the last time: processing events costs far more than a step.
  static constexpr std::uint32_t kYieldIntervalMs = 10;
  // The most crossings of a multiple of 100 moves between two reads of the clock. The native
  // engine runs fast enough for more: its slices would otherwise end so often that the passes
  // of its loops, bounded on entry by the moves left, are cut short. Where it slows down to
  // steps done one by one, it returns every few thousand steps, and the clock is read then.
  static constexpr std::int64_t kMaxCheckStride = 1 << 16;
  static constexpr std::int64_t kMaxNativeCheckStride = 1 << 20;
  static constexpr std::size_t kOutputBatch = 65;

  RunControl(MachineState& state, const MachineSettings& settings, RunView& view,
             char decimalSeparator = '.');

  // The commands.
  void Run();
  void Reset();
  void Debug();
  void Trace();
  void RunToCursor();
  // On a loop start where the machine is paused, runs the whole loop and pauses after it;
  // anywhere else it traces.
  void StepOver();
  // While paused: back to the boundary before the last step, or to the last earlier point where
  // a free run paused or would pause now (or the start), every display as it was there. A long
  // way back yields to the event loop as a free run does; meanwhile the memory view is emptied
  // (the machine is half way), the other commands do nothing, and Reset ends the run at once.
  void StepBack();
  void RunBack();
  // Run, counting how many times each instruction executes; when the run stops, the view gets
  // the profile. While a run is in progress it resumes it as Run does.
  void Profile();
  void TimerTick();
  // The Enter button of the input panel, with the two fields and the check box.
  void SubmitInput(const std::string& text, const std::string& number, bool nullTerminated);

  bool CheckSource();
  void SetExecuting(bool value);

  // Breakpoints: 1-based positions of the editor text as InstrPos counts them. A free run
  // pauses before executing a marked instruction it comes to.
  void SetBreakpoints(std::vector<std::int32_t> positions);
  const std::vector<std::int32_t>& Breakpoints() const { return breakpoints_; }
  // A second watch on the same cell (or on the pointer reaching the same cell) replaces the first.
  void AddWatch(const Watch& watch);
  void ClearWatches();
  const std::vector<Watch>& Watches() const { return watches_; }

  // Paused with a step behind that going back reaches.
  bool CanGoBack() const;

  bool Executing() const { return m_.Executing; }
  const MachineState& State() const { return m_; }
  const RunHistory& History() const { return history_; }

 private:
  bool OutputChar(std::uint8_t c) override;
  bool FlushOutput() override;
  // What a step's result asks of the window: the input panel, or a fatal error's box and stop.
  void Act(const StepResult& result);

  // Run, and with `stopHere` (a start, or input just entered) also a breakpoint on the
  // instruction it starts from pauses it.
  void RunFreely(bool stopHere);
  // The displays of a debug step, for the machine as it stands.
  void ShowPaused();
  void PauseAtStop();
  void ShowWentBack(const std::optional<WatchHit>& hit, bool profileEnded);
  void ShowCanGoBack();
  // Between two stretches of going back: yields when a free run would; false after a Reset.
  bool GoingBackGoesOn();
  void StartGoingBack();
  // Ends going back; true when a Reset came meanwhile, which it then carries out.
  bool ResetWhileGoingBack();
  // A profile counts each step of the run once: going back ends it, without a heat map (returns
  // whether one was counting).
  bool EndProfileBeforeGoingBack();
  bool AtStop() const;
  // Breakpoints, the target of Step over and the Run to cursor target, sorted: where the free
  // run returns.
  std::vector<std::int32_t> Stops() const;

  // Stops a run whose output no longer fits in the pane; returns true when it did.
  bool StopIfOutputLost();
  std::string ElapsedSinceStart() const;

  MachineState& m_;
  const MachineSettings& settings_;
  RunView& view_;
  const char decimalSeparator_;
  StepContext ctx_;
  // The free run's form of the program; built by the first Run of each run.
  FreeRunEngine program_;
  bool programReady_ = false;
  std::uint32_t lastYieldTicks_ = 0;
  bool outputLost_ = false;
  std::vector<std::int32_t> breakpoints_;
  std::vector<Watch> watches_;
  std::int32_t stepOverTarget_ = 0;
  std::vector<std::int32_t> stops_;  // those compiled into program_
  RunHistory history_;
  bool goingBack_ = false;
  bool resetWhileGoingBack_ = false;
  bool hidMemory_ = false;                 // while going back
  std::unique_ptr<ProfileTally> profile_;  // while a Profile run counts
};

}  // namespace tw
