#include "runcontrol/RunControl.h"

#include <algorithm>
#include <new>
#include <optional>

#include "machine/Preparation.h"
#include "machine/ProgramIO.h"

namespace tw {

namespace {

const std::string kRunningCaption = std::string(kAppTitle) + " (Running)";
const std::string kDebuggingCaption = std::string(kAppTitle) + " (Debugging)";
constexpr int kLateHour = 1 * 3600;
constexpr const char* kOutputFullMessage =
    "The output pane is full: the program's further output could not be shown.";

}  // namespace

RunControl::RunControl(MachineState& state, const MachineSettings& settings, RunView& view,
                       char decimalSeparator)
    : m_(state),
      settings_(settings),
      view_(view),
      decimalSeparator_(decimalSeparator),
      ctx_(settings) {
  history_.PaceWith([this] { return GoingBackGoesOn(); });
}

bool RunControl::CheckSource() {
  if (m_.Executing) return true;
  if (auto refusal = tw::CheckSource(view_.EditorText(), settings_.Instructions)) {
    view_.ShowMessage(*refusal);
    return false;
  }
  return true;
}

std::string RunControl::ElapsedSinceStart() const {
  return ElapsedText(view_.TickCount() - m_.StartTicks, decimalSeparator_);
}

void RunControl::SetExecuting(bool value) {
  if (view_.EditorIsEmpty()) return;
  m_.InputBuffer.clear();
  m_.Executing = value;
  view_.SetEditorReadOnly(value);
  if (value) {
    ctx_ = StepContext(settings_);
    std::optional<std::string> refusal;
    std::int32_t instructions = 0;
    // A text too big to copy is refused like one too big to prepare; the machine stays stopped.
    try {
      refusal = PrepareRun(m_, view_.EditorText(), settings_, &instructions);
    } catch (const std::bad_alloc&) {
      refusal = NotEnoughMemoryToPrepare();
    }
    view_.SetStatusText(1, std::to_string(instructions) + " instructions");
    view_.SetCaption(kRunningCaption);
    view_.ClearOutputPane();
    profile_.reset();
    program_.CountInto(nullptr);
    view_.ShowProfile(nullptr);
    m_.OutputBuffer.clear();
    outputLost_ = false;
    m_.StartTicks = view_.TickCount();
    m_.Moves = 0;
    view_.SetStatusText(2, MovesText(0));
    view_.SetStatusText(3, "");
    m_.CellPtr = 0;
    m_.InstrPos = 1;
    if (refusal) {
      view_.ShowMessage(*refusal);
      SetExecuting(false);
      return;
    }
    programReady_ = false;
    lastYieldTicks_ = m_.StartTicks;
    history_.Start(m_);
  } else {
    // Counted up to here, before the compiled program goes.
    std::optional<RunProfile> profile;
    if (profile_) {
      profile =
          MakeProfile(program_.Counts(), view_.EditorText(), settings_.Instructions, m_.Moves);
      program_.CountInto(nullptr);
      profile_.reset();
    }
    // The tables of a big program are large: their memory goes back when the run ends.
    m_.JumpTable = std::vector<std::int32_t>();
    m_.RunLengths = std::vector<std::int32_t>();
    program_.Clear();
    programReady_ = false;
    history_.Clear();
    view_.SetCaption(kAppTitle);
    view_.SetMemoryRowCount(0);
    view_.ShowInputPanel(false);
    FlushOutput();
    m_.CursorTarget = 0;
    view_.SetStatusText(2, MovesText(m_.Moves));
    if (m_.StartTicks != 0) view_.SetStatusText(3, ElapsedSinceStart());
    m_.StartTicks = 0;
    m_.Moves = 0;
    view_.CollapseEditorSelection();
    if (profile) view_.ShowProfile(&*profile);
  }
  ShowCanGoBack();
}

void RunControl::Run() {
  if (goingBack_) return;
  RunFreely(false);
}

void RunControl::RunFreely(bool stopHere) {
  if (!CheckSource()) return;
  if (!m_.Executing) {
    SetExecuting(true);
    if (!m_.Executing) return;
    stopHere = true;
  }
  m_.Paused = false;
  ShowCanGoBack();
  view_.SetCaption(kRunningCaption);
  view_.ShowPauseReason("");
  // A run resumed from a breakpoint executes the marked instruction; one that starts there
  // has not come past it yet.
  if (stopHere && AtStop()) {
    PauseAtStop();
    history_.NotePause(m_, std::nullopt);
    return;
  }
  // Yields fall where the moves cross a multiple of 100. Reading the clock at every crossing
  // would cost as much as the steps themselves, so the clock is read every `stride` crossings,
  // a stride that grows while the clock has not moved since the last read and shrinks, in
  // proportion, when reads fall more than a few milliseconds apart.
  std::int64_t stride = 1;
  std::uint32_t lastRead = view_.TickCount();
  std::int64_t nextCheck = (m_.Moves / 100 + stride) * 100;
  while (m_.Executing && !m_.Paused && m_.InstrPos >= 1 &&
         m_.InstrPos <= static_cast<std::int32_t>(m_.ProgramText.size())) {
    // A yield may have stopped this run and started another one.
    if (!programReady_) {
      stops_ = Stops();
      program_.Compile(m_, ctx_, stops_, NativeWhen::Hot, watches_);
      programReady_ = true;
    }
    // Runs the steps up to the next point where this loop has something to check; it checks
    // the same conditions after every step that stepping with ExecuteStep would. Watches need
    // a look at the tape after every step.
    // The cursor target is one of the compiled stops, so the native code takes it too.
    const WatchedRun run = program_.RunUntil(m_, ctx_, *this, nextCheck);
    history_.Checkpoint(m_);
    if (run.step.end == StepEnd::Stopped && StopIfOutputLost()) return;
    Act(run.step);
    if (run.hit) {
      view_.ShowPauseReason("Paused: " + WatchHitText(*run.hit));
      PauseAtStop();
      history_.NotePause(m_, run.hit);
    } else if (m_.Executing && !m_.Paused && AtStop()) {
      PauseAtStop();
      history_.NotePause(m_, std::nullopt);
    } else if (m_.CursorTarget > 0 && m_.InstrPos == m_.CursorTarget) {
      m_.CursorTarget = 0;
      programReady_ = false;
      m_.Paused = true;
      Trace();
      history_.NotePause(m_, std::nullopt);
    }
    if (m_.Moves >= nextCheck) {
      const std::uint32_t now = view_.TickCount();
      if (now == lastRead)
        stride = std::min<std::int64_t>(stride * 2, program_.Active() == Engine::Native
                                                        ? kMaxNativeCheckStride
                                                        : kMaxCheckStride);
      else if (now - lastRead > 2)
        stride = std::max<std::int64_t>(stride * 2 / (now - lastRead), 1);
      lastRead = now;
      if (now - lastYieldTicks_ >= kYieldIntervalMs) {
        lastYieldTicks_ = now;
        // Commands pressed now run to completion here; a nested Run may even finish the
        // program, so every condition is read afresh afterwards.
        view_.ProcessPendingEvents();
        if (StopIfOutputLost()) return;
      }
      nextCheck = (m_.Moves / 100 + stride) * 100;
    } else if (run.step.end == StepEnd::Continue && !run.hit && view_.TickCount() - lastRead > 2) {
      // The engine returned short of the check, as it does after many steps done one by one:
      // the check comes at the next crossing, where the stride shrinks.
      nextCheck = (m_.Moves / 100 + 1) * 100;
    }
  }
  if (StopIfOutputLost()) return;
  if (!m_.Paused && m_.Executing)
    SetExecuting(false);
  else
    ShowCanGoBack();  // waiting for input, or paused
}

void RunControl::Profile() {
  if (goingBack_) return;
  if (m_.Executing) {
    Run();
    return;
  }
  if (!CheckSource()) return;
  SetExecuting(true);
  if (!m_.Executing) return;
  profile_ = std::make_unique<ProfileTally>();
  program_.CountInto(profile_.get());
  RunFreely(true);
}

void RunControl::Trace() {
  if (goingBack_) return;
  m_.Paused = true;
  if (!CheckSource()) return;
  view_.ShowPauseReason("");
  if (m_.Executing) {
    Act(program_.Step(m_, ctx_, *this));
  } else {
    SetExecuting(true);
    if (m_.Executing && m_.ProgramText.front() == MaskChar) Act(ExecuteStep(m_, ctx_, *this));
  }
  if (!m_.Executing) return;
  history_.Checkpoint(m_);
  ShowPaused();
}

void RunControl::ShowPaused() {
  m_.Paused = true;
  view_.SelectInEditor(m_.InstrPos - 1, 1);
  if (view_.MemoryRowCount() == 0)
    view_.SetMemoryRowCount(static_cast<std::int64_t>(settings_.MemSize) + 1);
  view_.ShowCurrentCell(m_.CellPtr);
  view_.SetCaption(kDebuggingCaption);
  view_.SetStatusText(2, MovesText(m_.Moves));
  FlushOutput();
  if (StopIfOutputLost()) return;
  if (m_.InstrPos > static_cast<std::int32_t>(m_.ProgramText.size()) || m_.InstrPos < 1)
    SetExecuting(false);
  else
    ShowCanGoBack();
}

void RunControl::Debug() {
  if (goingBack_) return;
  m_.Paused = true;
  Trace();
}

void RunControl::Reset() {
  if (goingBack_) {
    resetWhileGoingBack_ = true;
    return;
  }
  view_.ShowPauseReason("");
  SetExecuting(false);
}

void RunControl::RunToCursor() {
  if (goingBack_) return;
  m_.CursorTarget = static_cast<std::int32_t>(view_.EditorSelectionStart());
  programReady_ = false;
  Run();
  // A refused start must not leave the target for the next plain Run.
  if (!m_.Executing) m_.CursorTarget = 0;
}

void RunControl::StepOver() {
  if (goingBack_) return;
  const auto length = static_cast<std::int32_t>(m_.ProgramText.size());
  if (!m_.Executing || !m_.Paused || m_.InstrPos < 1 || m_.InstrPos > length ||
      ctx_.ops(m_.ProgramText[static_cast<std::size_t>(m_.InstrPos) - 1]) != Op::LoopStart) {
    Trace();
    return;
  }
  // The instruction after the partner loop end; past the end the run simply finishes.
  std::int32_t after = m_.JumpTable[static_cast<std::size_t>(m_.InstrPos)];
  while (after <= length && m_.ProgramText[static_cast<std::size_t>(after) - 1] == MaskChar)
    ++after;
  stepOverTarget_ = after <= length ? after : 0;
  programReady_ = false;
  Run();
  if (stepOverTarget_ != 0) {
    stepOverTarget_ = 0;
    programReady_ = false;
  }
}

bool RunControl::CanGoBack() const {
  return m_.Executing && m_.Paused && history_.CanGoBack(m_);
}

void RunControl::ShowCanGoBack() {
  view_.ShowCanGoBack(CanGoBack());
}

void RunControl::StepBack() {
  if (goingBack_ || !CanGoBack()) return;
  const bool profileEnded = EndProfileBeforeGoingBack();
  StartGoingBack();
  const bool went = history_.StepBack(m_, ctx_);
  if (ResetWhileGoingBack()) return;
  if (went)
    ShowWentBack(std::nullopt, profileEnded);
  else if (hidMemory_)
    ShowPaused();
}

void RunControl::RunBack() {
  if (goingBack_ || !CanGoBack()) return;
  const bool profileEnded = EndProfileBeforeGoingBack();
  StartGoingBack();
  // Copies: a yield may change the breakpoints and watches.
  const auto pause = history_.RunBack(m_, ctx_, std::vector<std::int32_t>(breakpoints_),
                                      std::vector<Watch>(watches_));
  if (ResetWhileGoingBack()) return;
  if (pause)
    ShowWentBack(pause->hit, profileEnded);
  else if (hidMemory_)
    ShowPaused();
}

void RunControl::StartGoingBack() {
  goingBack_ = true;
  hidMemory_ = false;
  lastYieldTicks_ = view_.TickCount();
}

bool RunControl::GoingBackGoesOn() {
  const std::uint32_t now = view_.TickCount();
  if (now - lastYieldTicks_ >= kYieldIntervalMs) {
    lastYieldTicks_ = now;
    // The memory view reads the machine as it paints.
    if (view_.MemoryRowCount() > 0) {
      view_.SetMemoryRowCount(0);
      hidMemory_ = true;
    }
    view_.ProcessPendingEvents();
  }
  return !resetWhileGoingBack_;
}

bool RunControl::ResetWhileGoingBack() {
  goingBack_ = false;
  if (!resetWhileGoingBack_) return false;
  resetWhileGoingBack_ = false;
  Reset();
  return true;
}

bool RunControl::EndProfileBeforeGoingBack() {
  if (!profile_) return false;
  program_.CountInto(nullptr);
  profile_.reset();
  programReady_ = false;
  return true;
}

// The output pane shows the output up to there; what was saved or copied from it stays.
void RunControl::ShowWentBack(const std::optional<WatchHit>& hit, bool profileEnded) {
  m_.OutputBuffer.clear();
  outputLost_ = false;
  view_.ShowInputPanel(false);
  view_.ClearOutputPane();
  view_.AppendToOutputPane(NormalizeLineBreaks(history_.Output()));
  view_.ShowPauseReason(hit            ? "Paused: " + WatchHitText(*hit)
                        : profileEnded ? std::string(kProfileEndedText)
                                       : std::string());
  ShowPaused();
}

void RunControl::SetBreakpoints(std::vector<std::int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  if (positions == breakpoints_) return;
  breakpoints_ = std::move(positions);
  // A run in progress picks the new stops up before its next free stretch.
  programReady_ = false;
}

void RunControl::AddWatch(const Watch& watch) {
  auto same = std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) {
    return w.cell == watch.cell && w.pointer == watch.pointer;
  });
  if (same != watches_.end())
    *same = watch;
  else
    watches_.push_back(watch);
  // A run in progress compiles the watches in before its next free stretch.
  programReady_ = false;
}

void RunControl::ClearWatches() {
  watches_.clear();
  programReady_ = false;
}

std::vector<std::int32_t> RunControl::Stops() const {
  std::vector<std::int32_t> stops = breakpoints_;
  for (const std::int32_t target : {stepOverTarget_, m_.CursorTarget})
    if (target > 0) stops.insert(std::lower_bound(stops.begin(), stops.end(), target), target);
  return stops;
}

bool RunControl::AtStop() const {
  return IsStopAt(m_, breakpoints_, m_.InstrPos) ||
         (stepOverTarget_ > 0 && m_.InstrPos == stepOverTarget_);
}

// At a breakpoint (before the marked instruction), after a watch fired or Step over's loop: what
// a debug step shows. Run to cursor aiming at the same instruction has had its pause.
void RunControl::PauseAtStop() {
  if (m_.CursorTarget == m_.InstrPos) {
    m_.CursorTarget = 0;
    programReady_ = false;
  }
  if (stepOverTarget_ != 0) {
    stepOverTarget_ = 0;
    programReady_ = false;
  }
  ShowPaused();
}

void RunControl::TimerTick() {
  // Going back, the machine is half way.
  if (m_.Executing && !goingBack_) {
    view_.SetStatusText(2, MovesText(m_.Moves));
    view_.SetStatusText(3, ElapsedSinceStart());
    FlushOutput();
  }
  if (view_.SecondsOfDay() == kLateHour)
    view_.ShowMessage(
        "It's 01:00! I think you should go sleep... your brain is totally fu**ed ! ;>");
}

void RunControl::SubmitInput(const std::string& text, const std::string& number,
                             bool nullTerminated) {
  if (!m_.Executing || goingBack_) return;
  std::uint8_t& cell = m_.Tape[static_cast<std::size_t>(m_.CellPtr)];
  if (!text.empty()) {
    m_.InputBuffer = text;
    if (nullTerminated) m_.InputBuffer += '\0';
    cell = static_cast<std::uint8_t>(m_.InputBuffer.front());
    m_.InputBuffer.erase(0, 1);
  } else {
    const auto value = ParseInputNumber(number);
    if (!value) {
      view_.ShowMessage("You must enter a number");
      return;
    }
    cell = static_cast<std::uint8_t>(*value & 0xFF);
  }
  ++m_.InstrPos;
  history_.RecordInput(m_, cell);
  view_.ShowInputPanel(false);
  FlushOutput();
  if (view_.MemoryRowCount() > 0)
    Trace();
  else
    RunFreely(true);
}

bool RunControl::OutputChar(std::uint8_t c) {
  if (m_.OutputBuffer.size() >= kOutputBatch) FlushOutput();
  m_.OutputBuffer += static_cast<char>(c);
  history_.RecordOutput(c);
  return !outputLost_;
}

bool RunControl::FlushOutput() {
  if (m_.OutputBuffer.empty()) return !outputLost_;
  // Once output was lost, later pieces must not show up after a gap; the run stops shortly.
  if (outputLost_) {
    m_.OutputBuffer.clear();
    return false;
  }
  const bool shown = view_.AppendToOutputPane(NormalizeLineBreaks(m_.OutputBuffer));
  m_.OutputBuffer.clear();
  if (shown) return true;
  // A run in progress is stopped by its driver, between steps, when the step reports it.
  if (m_.Executing)
    outputLost_ = true;
  else
    view_.ShowMessage(kOutputFullMessage);
  return false;
}

void RunControl::Act(const StepResult& result) {
  switch (result.end) {
    case StepEnd::InputNeeded:
      // Input typed before going back is not asked for again.
      if (history_.ServeInput(m_)) break;
      m_.Paused = true;
      view_.ShowInputPanel(true);
      break;
    case StepEnd::Fatal:
      view_.ShowMessage(FatalErrorMessage(result.reason));
      SetExecuting(false);
      break;
    case StepEnd::Continue:
    case StepEnd::Output:
    case StepEnd::Stopped:  // the output's stop comes from StopIfOutputLost
      break;
  }
}

bool RunControl::StopIfOutputLost() {
  if (!outputLost_) return false;
  if (!m_.Executing) {
    outputLost_ = false;
    return false;
  }
  m_.OutputBuffer.clear();
  outputLost_ = false;
  // Stopped first, so that the caption and the time shown do not go on while the box waits.
  SetExecuting(false);
  view_.ShowMessage(std::string(kOutputFullMessage) + " Program stopped.");
  return true;
}

}  // namespace tw
