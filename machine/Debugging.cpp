#include "machine/Debugging.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace tw {

namespace {

// A run with watches may write hundreds of thousands of pause lines, so each is put together in
// a buffer on the stack, with no string made for its numbers, and appended where it goes. The
// longest it holds, a pause line's part after the reason, is 163 characters: five numbers of
// up to 20 and seven cells.
class Chars {
 public:
  void Put(std::string_view text) {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  void Put(std::int64_t value) { end_ = std::to_chars(end_, data_ + sizeof data_, value).ptr; }
  // Texts as they are, integers in decimal (a char would be taken as a number: pass "x").
  template <typename... Parts>
  void Append(const Parts&... parts) {
    (Put(parts), ...);
  }
  std::string_view View() const { return {data_, static_cast<std::size_t>(end_ - data_)}; }

 private:
  char data_[384];
  char* end_ = data_;
};

}  // namespace

std::string WatchHitText(const WatchHit& hit) {
  Chars text;
  if (hit.pointer)
    text.Append("pointer reached cell ", hit.cell, " from cell ", hit.from);
  else
    text.Append("cell ", hit.cell, " changed from ", hit.before, " to ", hit.after);
  return std::string(text.View());
}

void AppendPauseLine(std::string& out, const std::string& reason, const MachineState& m) {
  Chars tail;
  tail.Append(", InstrPos ", m.InstrPos, ", pointer ", m.CellPtr, ", ", m.Moves, " moves");
  const auto last = static_cast<std::int64_t>(m.Tape.size()) - 1;
  if (last >= 0) {
    const std::int64_t from = std::max<std::int64_t>(0, m.CellPtr - 3);
    const std::int64_t to = std::min<std::int64_t>(last, m.CellPtr + 3);
    tail.Append(", cells ", from, "-", to, ":");
    for (std::int64_t i = from; i <= to; ++i) {
      const std::int64_t value = m.Tape[static_cast<std::size_t>(i)];
      if (i == m.CellPtr)
        tail.Append(" [", value, "]");
      else
        tail.Append(" ", value);
    }
  }
  out += "pause: ";
  out += reason;
  out += tail.View();
}

// Positions count from 1, and `stops` must be sorted. A stop on a masked comment character does
// not count, nor does one outside the program.
bool IsStopAt(const MachineState& m, const std::vector<std::int32_t>& stops, std::int32_t pos) {
  return pos >= 1 && pos <= static_cast<std::int32_t>(m.ProgramText.size()) &&
         m.ProgramText[static_cast<std::size_t>(pos) - 1] != MaskChar &&
         std::binary_search(stops.begin(), stops.end(), pos);
}

// Must run before each step that After judges. The cells are read unchecked, so every watch,
// pointer watches included, has to lie on the tape.
void WatchCheck::Before(const MachineState& m) {
  pointerBefore_ = m.CellPtr;
  for (std::size_t i = 0; i < watches_.size(); ++i)
    before_[i] = m.Tape[static_cast<std::size_t>(watches_[i].cell)];
}

// The earliest watch in the list wins when several fire on one step.
std::optional<WatchHit> WatchCheck::After(const MachineState& m) const {
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    const Watch& w = watches_[i];
    if (w.pointer) {
      // Only arriving fires: a pointer that already stood on the cell does not.
      if (m.CellPtr == w.cell && pointerBefore_ != w.cell)
        return WatchHit{w.cell, 0, 0, true, pointerBefore_};
      continue;
    }
    const std::uint8_t after = m.Tape[static_cast<std::size_t>(w.cell)];
    // A watch with value 5 fires when the cell goes from 4 to 5, but not from 4 to 6, nor when 5
    // is written over 5.
    if (after != before_[i] && (!w.value || *w.value == after))
      return WatchHit{w.cell, before_[i], after};
  }
  return std::nullopt;
}

WatchedRun RunWatched(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                      std::int64_t stopAtMoves, const std::vector<std::int32_t>& stops,
                      const std::vector<Watch>& watches) {
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  // A watch beyond the tape never fires.
  std::vector<Watch> onTape;
  for (const Watch& w : watches)
    if (w.cell >= 0 && static_cast<std::size_t>(w.cell) < m.Tape.size()) onTape.push_back(w);
  WatchCheck check(onTape);
  for (;;) {
    check.Before(m);
    // Read before the step, because the step moves InstrPos on.
    const Op op = m.InstrPos >= 1 && m.InstrPos <= length
                      ? ctx.ops(m.ProgramText[static_cast<std::size_t>(m.InstrPos) - 1])
                      : Op::None;
    const StepResult r = ExecuteStep(m, ctx, hooks);
    // A step that ended in another way goes back to the caller without asking the watches.
    if (r.end != StepEnd::Continue && r.end != StepEnd::Output) return {r, std::nullopt};
    if (auto hit = check.After(m)) return {r, hit};
    // After output the hooks have had their say, as in the free run.
    if (op == Op::Output || op == Op::Input || m.InstrPos < 1 || m.InstrPos > length ||
        m.Moves >= stopAtMoves || IsStopAt(m, stops, m.InstrPos))
      return {r, std::nullopt};
  }
}

}  // namespace tw
