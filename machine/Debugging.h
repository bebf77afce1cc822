#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/Execution.h"
#include "machine/MachineState.h"

namespace tw {

// A watched tape cell: a free run pauses after the step that changes it, or only after one that
// makes it equal `value` when that is given.
// With `pointer`, the pointer is watched instead: the run pauses after a step that ends with the
// pointer on `cell` having begun with it elsewhere (a run of moves that only passes over the cell
// does not stop there, as stepping never shows the pointer on it); `value` is not used.
struct Watch {
  std::int32_t cell = 0;
  std::optional<std::uint8_t> value;
  bool pointer = false;

  bool operator==(const Watch&) const = default;
};

// The watch that fired: a cell watch's value before and after the step, or for a pointer watch
// the cell the pointer came from.
struct WatchHit {
  std::int32_t cell = 0;
  std::uint8_t before = 0;
  std::uint8_t after = 0;
  bool pointer = false;
  std::int32_t from = 0;
};

// "cell 5 changed from 3 to 4", "pointer reached cell 5 from cell 3"
std::string WatchHitText(const WatchHit& hit);

// The one comparison of watches around a step: Before() reads what the watches look at, After()
// says which watch, if any, the step in between fired (the first in `watches` order). The
// watches must lie on the tape.
class WatchCheck {
 public:
  explicit WatchCheck(const std::vector<Watch>& watches)
      : watches_(watches),
        more_(watches.size() > kInline ? watches.size() : 0),
        before_(more_.empty() ? inline_.data() : more_.data()) {}
  WatchCheck(const WatchCheck&) = delete;
  WatchCheck& operator=(const WatchCheck&) = delete;
  void Before(const MachineState& m);
  std::optional<WatchHit> After(const MachineState& m) const;

 private:
  // A check is made for every return of the native code to a watched run, one a pause: the
  // values of a few watches are kept without an allocation.
  static constexpr std::size_t kInline = 16;
  const std::vector<Watch>& watches_;
  std::array<std::uint8_t, kInline> inline_{};
  std::vector<std::uint8_t> more_;
  std::uint8_t* before_;
  std::int32_t pointerBefore_ = 0;
};

// "pause: REASON, InstrPos 12, pointer 3, 57 moves, cells 0-6: 0 0 3 [5] 0 0 0": the cells
// from three before the pointer to three after it, the current one in brackets.
// Appended to `out`, with no line break.
void AppendPauseLine(std::string& out, const std::string& reason, const MachineState& m);

// True when `stops` (sorted) holds `pos` and a step can begin there.
bool IsStopAt(const MachineState& m, const std::vector<std::int32_t>& stops, std::int32_t pos);

// A watched run's end: its last step's result, and the watch that fired after it, if one did.
struct WatchedRun {
  StepResult step;
  std::optional<WatchHit> hit;
};

// The free run's contract (see RunFree) with every step done by ExecuteStep and the watches
// compared after each one; `stops` (sorted) are arrived at like the stops of a compiled
// program. When a watch fires the run stands after that step.
WatchedRun RunWatched(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                      std::int64_t stopAtMoves, const std::vector<std::int32_t>& stops,
                      const std::vector<Watch>& watches);

}  // namespace tw
