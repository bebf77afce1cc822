#include "machine/FreeRun.h"

#include <algorithm>
#include <unordered_map>

#include "machine/Profile.h"

namespace tw {

namespace {

using Code = CompiledProgram::Code;

bool IsRun(Code c) {
  return c == Code::Add || c == Code::Increment || c == Code::Decrement || c == Code::Right ||
         c == Code::Left;
}

// The net effect of a straight stretch of runs, cell by cell, relative to the cell where it
// begins.
struct Effect {
  std::vector<CompiledProgram::Change> changes;
  std::int64_t shift = 0;
  std::int64_t minOffset = 0;
  std::int64_t maxOffset = 0;
  std::int64_t moves = 0;
};

Effect EffectOf(const std::vector<CompiledProgram::Instr>& code, std::size_t begin,
                std::size_t end) {
  Effect e;
  std::unordered_map<std::int64_t, std::size_t> at;
  for (std::size_t i = begin; i < end; ++i) {
    const auto& ins = code[i];
    e.moves += ins.count;
    if (ins.code == Code::Right || ins.code == Code::Left) {
      e.shift += ins.code == Code::Right ? ins.count : -ins.count;
      e.minOffset = std::min(e.minOffset, e.shift);
      e.maxOffset = std::max(e.maxOffset, e.shift);
      continue;
    }
    auto [it, added] = at.try_emplace(e.shift, e.changes.size());
    if (added) e.changes.push_back({static_cast<std::int32_t>(e.shift), 0});
    auto& delta = e.changes[it->second].delta;
    delta = static_cast<std::uint8_t>(delta + ins.delta);
  }
  return e;
}

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void CompiledProgram::Clear() {
  // Assigned afresh, not cleared: a big program's tables give their memory back.
  *this = CompiledProgram();
}

void CompiledProgram::Compile(const MachineState& m, const StepContext& ctx,
                              const std::vector<std::int32_t>& stops) {
  Clear();
  const std::string& text = m.ProgramText;
  const auto length = static_cast<std::int64_t>(text.size());
  indexAt_.assign(text.size() + 2, -1);
  // The steps are counted first so that the tables are allocated once at their size: grown by
  // doubling, a big program's tables would need up to twice their memory for a moment.
  // Calls `visit(pos, op, count)` for every position where a step begins. A step leaves
  // InstrPos on MaskChar never, even when a hand-edited set makes it an instruction, so no step
  // begins there after another one.
  const auto forEachStep = [&](auto&& visit) {
    for (std::int64_t pos = 1; pos <= length;) {
      const char c = text[static_cast<std::size_t>(pos - 1)];
      const Op op = ctx.ops(c);
      if (op == Op::None || c == MaskChar) {
        ++pos;
        continue;
      }
      const std::int32_t run = m.RunLengths[static_cast<std::size_t>(pos)];
      const std::int32_t count = op <= Op::Left && run > 1 ? run : 1;
      visit(pos, op, count);
      pos += count;
    }
  };
  std::size_t steps = 0;
  forEachStep([&](std::int64_t, Op, std::int32_t) { ++steps; });
  code.reserve(steps + 1);
  positions.reserve(steps + 1);
  forEachStep([&](std::int64_t pos, Op op, std::int32_t count) {
    Instr ins{};
    ins.count = count;
    // Values are kept modulo 256; a run cannot be fatal when its switch is off.
    const auto mod = static_cast<std::uint8_t>(ins.count & 0xFF);
    switch (op) {
      case Op::Increment:
        ins.code = ctx.fatalValueHigh ? Code::Increment : Code::Add;
        ins.delta = mod;
        break;
      case Op::Decrement:
        ins.code = ctx.fatalValueLow ? Code::Decrement : Code::Add;
        ins.delta = static_cast<std::uint8_t>(-mod);
        break;
      case Op::Right:
        ins.code = Code::Right;
        break;
      case Op::Left:
        ins.code = Code::Left;
        break;
      case Op::LoopStart:
      case Op::LoopEnd:
        ins.code = op == Op::LoopStart ? Code::LoopStart : Code::LoopEnd;
        // The position to jump to for now; made an entry once every entry exists.
        ins.jump = m.JumpTable[static_cast<std::size_t>(pos)];
        break;
      case Op::Output:
      case Op::Input:
      case Op::None:
        ins.code = Code::Slow;
        break;
    }
    ins.plain = ins.code;
    indexAt_[static_cast<std::size_t>(pos)] = static_cast<std::int32_t>(code.size());
    positions.push_back(static_cast<std::int32_t>(pos));
    code.push_back(ins);
  });
  indexAt_[text.size() + 1] = static_cast<std::int32_t>(code.size());
  positions.push_back(static_cast<std::int32_t>(length + 1));
  Instr end{};
  end.code = end.plain = Code::End;
  code.push_back(end);

  // A jump lands just after the partner bracket, and the step goes on past comments to the
  // next step's entry: the first entry at or after that position.
  for (auto& ins : code)
    if (ins.code == Code::LoopStart || ins.code == Code::LoopEnd)
      ins.jump = static_cast<std::int32_t>(
          std::lower_bound(positions.begin(), positions.end(), ins.jump) - positions.begin());
  // Marked before fusing: a stop is no run and no bracket, so no fused form takes it in.
  for (const std::int32_t pos : stops)
    if (const std::int32_t i = IndexAt(pos);
        i >= 0 && code[static_cast<std::size_t>(i)].code != Code::End)
      code[static_cast<std::size_t>(i)].code = Code::Stop;
  // With a value switch on, any change of a cell may be fatal, so only pointer loops are fused.
  const bool valuesWrap = !ctx.fatalValueHigh && !ctx.fatalValueLow;
  FuseLoops(m.JumpTable, valuesWrap);
  if (valuesWrap) FuseBlocks();
}

void CompiledProgram::FuseLoops(const std::vector<std::int32_t>& jumpTable, bool fuseValues) {
  for (std::size_t open = 0; open < code.size(); ++open) {
    if (code[open].code != Code::LoopStart) continue;
    // Only a loop whose brackets both begin steps: its end is the entry before the one its
    // start jumps to, and the end jumps back to the entry after the start.
    const auto close = static_cast<std::size_t>(code[open].jump) - 1;
    if (close <= open + 1 || code[close].code != Code::LoopEnd ||
        jumpTable[static_cast<std::size_t>(positions[open])] != positions[close] + 1)
      continue;
    if (!std::all_of(code.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                     code.begin() + static_cast<std::ptrdiff_t>(close),
                     [](const Instr& i) { return IsRun(i.code); }))
      continue;
    Effect e = EffectOf(code, open + 1, close);
    if (!FitsInt32(e.minOffset) || !FitsInt32(e.maxOffset)) continue;
    Loop loop{};
    loop.minOffset = static_cast<std::int32_t>(e.minOffset);
    loop.maxOffset = static_cast<std::int32_t>(e.maxOffset);
    loop.passMoves = e.moves + 1;
    Code start;
    Code end;
    if (e.shift == 0) {
      if (!fuseValues) continue;
      // The counting cell must change by exactly one per pass for the passes to be known.
      auto counter = std::find_if(e.changes.begin(), e.changes.end(),
                                  [](const Change& c) { return c.offset == 0; });
      if (counter == e.changes.end() || (counter->delta != 1 && counter->delta != 255)) continue;
      loop.counterDelta = counter->delta;
      e.changes.erase(counter);
      e.changes.erase(std::remove_if(e.changes.begin(), e.changes.end(),
                                     [](const Change& c) { return c.delta == 0; }),
                      e.changes.end());
      loop.first = static_cast<std::int32_t>(changes.size());
      loop.count = static_cast<std::int32_t>(e.changes.size());
      changes.insert(changes.end(), e.changes.begin(), e.changes.end());
      start = Code::LinearStart;
      end = Code::LinearEnd;
    } else {
      if (close != open + 2 || !FitsInt32(e.shift)) continue;
      loop.step = static_cast<std::int32_t>(e.shift);
      start = Code::ScanStart;
      end = Code::ScanEnd;
    }
    code[open].code = start;
    code[close].code = end;
    code[open].aux = code[close].aux = static_cast<std::int32_t>(loops.size());
    loops.push_back(loop);
  }
}

void CompiledProgram::FuseBlocks() {
  std::size_t i = 0;
  while (i < code.size()) {
    if (!IsRun(code[i].code)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < code.size() && IsRun(code[end].code)) ++end;
    // Most stretches end at a loop bracket: taking its test along saves a dispatch.
    const Code then = code[end].code == Code::LoopStart     ? Code::BlockThenStart
                      : code[end].code == Code::LoopEnd     ? Code::BlockThenEnd
                      : code[end].code == Code::LinearStart ? Code::BlockThenLinear
                                                            : Code::Block;
    if (end - i >= 2 || then != Code::Block) {
      Effect e = EffectOf(code, i, end);
      e.changes.erase(std::remove_if(e.changes.begin(), e.changes.end(),
                                     [](const Change& c) { return c.delta == 0; }),
                      e.changes.end());
      if (FitsInt32(e.minOffset) && FitsInt32(e.maxOffset)) {
        Block b{};
        b.first = static_cast<std::int32_t>(changes.size());
        b.count = static_cast<std::int32_t>(e.changes.size());
        b.minOffset = static_cast<std::int32_t>(e.minOffset);
        b.maxOffset = static_cast<std::int32_t>(e.maxOffset);
        b.shift = static_cast<std::int32_t>(e.shift);
        b.span = static_cast<std::int32_t>(end - i);
        b.jump = code[end].jump;
        b.moves = e.moves;
        changes.insert(changes.end(), e.changes.begin(), e.changes.end());
        code[i].code = then;
        code[i].aux = static_cast<std::int32_t>(blocks.size());
        blocks.push_back(b);
      }
    }
    i = end;
  }
}

namespace {

// kWatch: whether the caller looks at the moves and the cursor target at all (tw run does not).
// kCount: whether every step is counted into `tally`; a plain run's loop has no trace of it.
template <bool kWatch, bool kCount>
StepResult Execute(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                   MachineHooks& hooks, std::int64_t stopAtMoves, std::int32_t cursorTarget,
                   ProfileTally* tally) {
  std::int32_t idx = program.IndexAt(m.InstrPos);
  // Only a start or an input completed from the input panel leaves InstrPos on a comment.
  if (idx < 0) {
    if constexpr (kCount) return CountedStep(m, ctx, hooks, program, *tally);
    return ExecuteStep(m, ctx, hooks);
  }
  std::int64_t* const hits = kCount ? tally->entries.data() : nullptr;
  std::int64_t* const blockHits = kCount ? tally->blocks.data() : nullptr;
  std::int64_t* const passHits = kCount ? tally->passes.data() : nullptr;
  const auto hit = [hits](std::int32_t entry) {
    if constexpr (kCount) ++hits[entry];
  };
  // The run resumes from a stop it paused at by executing it; arriving at one again returns.
  std::int32_t leaving = idx;
  // After a step InstrPos always stands where a step begins, so a target anywhere else is
  // never met here.
  const std::int32_t target = cursorTarget > 0 ? program.IndexAt(cursorTarget) : -1;
  const CompiledProgram::Instr* const code = program.code.data();
  const CompiledProgram::Change* const changes = program.changes.data();
  std::uint8_t* const tape = m.Tape.data();
  const std::int64_t memSize = ctx.memSize;
  const std::int64_t cells = memSize + 1;
  std::int64_t p = m.CellPtr;
  std::int64_t moves = m.Moves;
  // True when the target lies on a step boundary inside the span of entries (first, last].
  const auto targetWithin = [target](std::int32_t first, std::int32_t last) {
    return kWatch && static_cast<std::uint32_t>(target - first - 1) <
                         static_cast<std::uint32_t>(last - first);
  };

  // A loop counting its cell down or up by one, from a bracket that found the cell not 0.
  const auto enterLinear = [&](std::int32_t open, std::int32_t close, std::int32_t aux) {
    const std::uint8_t counter = tape[p];
    // The step into the body, as the bracket alone would take it.
    idx = open + 1;
    ++moves;
    const CompiledProgram::Loop& l = program.loops[static_cast<std::size_t>(aux)];
    if (targetWithin(open, close) || p + l.minOffset < 0 || p + l.maxOffset > memSize) return;
    std::int64_t passes = l.counterDelta == 255 ? counter : 256 - counter;
    if (kWatch && moves + passes * l.passMoves > stopAtMoves) {
      // Whole passes whose every step boundary but the last stays below the stop.
      const std::int64_t room = stopAtMoves - moves;
      if (room < l.passMoves) return;
      passes = room / l.passMoves;
    }
    const CompiledProgram::Change* c = changes + l.first;
    for (std::int32_t i = 0; i < l.count; ++i)
      tape[p + c[i].offset] =
          static_cast<std::uint8_t>(tape[p + c[i].offset] + passes * c[i].delta);
    tape[p] = static_cast<std::uint8_t>(counter + passes * l.counterDelta);
    moves += passes * l.passMoves;
    if constexpr (kCount) passHits[aux] += passes;
    if (tape[p] == 0) idx = close + 1;
  };

  for (;;) {
    const CompiledProgram::Instr& ins = code[idx];
    Code op = ins.code;
  dispatch:
    switch (op) {
      case Code::Add:
        tape[p] = static_cast<std::uint8_t>(tape[p] + ins.delta);
        moves += ins.count;
        hit(idx);
        ++idx;
        break;
      case Code::Increment:
        if (tape[p] + ins.count > 255) goto slowStep;
        tape[p] = static_cast<std::uint8_t>(tape[p] + ins.count);
        moves += ins.count;
        hit(idx);
        ++idx;
        break;
      case Code::Decrement:
        if (tape[p] < ins.count) goto slowStep;
        tape[p] = static_cast<std::uint8_t>(tape[p] - ins.count);
        moves += ins.count;
        hit(idx);
        ++idx;
        break;
      case Code::Right: {
        std::int64_t np = p + ins.count;
        if (np > memSize) {
          if (ctx.fatalPtrHigh) goto slowStep;
          np %= cells;
        }
        p = np;
        moves += ins.count;
        hit(idx);
        ++idx;
        break;
      }
      case Code::Left: {
        std::int64_t np = p - ins.count;
        if (np < 0) {
          if (ctx.fatalPtrLow) goto slowStep;
          np = (np % cells + cells) % cells;
        }
        p = np;
        moves += ins.count;
        hit(idx);
        ++idx;
        break;
      }
      case Code::LoopStart:
        hit(idx);
        idx = tape[p] == 0 ? ins.jump : idx + 1;
        ++moves;
        break;
      case Code::LoopEnd:
        hit(idx);
        idx = tape[p] != 0 ? ins.jump : idx + 1;
        ++moves;
        break;
      case Code::Slow:
        goto slowStep;
      case Code::End:
        goto done;
      case Code::Stop:
        if (idx != leaving) goto done;
        leaving = -1;
        op = ins.plain;
        goto dispatch;
      case Code::Block:
      case Code::BlockThenStart:
      case Code::BlockThenEnd:
      case Code::BlockThenLinear: {
        const CompiledProgram::Block& b = program.blocks[static_cast<std::size_t>(ins.aux)];
        const std::int32_t start = idx;
        // With the entry after the runs taken along, the boundary after them lies inside too.
        const bool alone = op == Code::Block;
        const std::int32_t inside = alone ? b.span - 1 : b.span;
        const std::int64_t moved = b.moves + (alone ? 0 : 1);
        // A loop whose body is this stretch alone jumps back here; its further passes run
        // without another dispatch, each after the checks the boundary before it asks for.
        for (bool again = false;; again = true) {
          if (p + b.minOffset < 0 || p + b.maxOffset > memSize ||
              (kWatch && moves + moved > stopAtMoves) || targetWithin(start, start + inside)) {
            if (again) break;
            op = ins.plain;
            goto dispatch;
          }
          const CompiledProgram::Change* c = changes + b.first;
          for (std::int32_t i = 0; i < b.count; ++i)
            tape[p + c[i].offset] = static_cast<std::uint8_t>(tape[p + c[i].offset] + c[i].delta);
          p += b.shift;
          moves += b.moves;
          if constexpr (kCount) ++blockHits[ins.aux];
          idx = start + b.span;
          if (!alone) hit(idx);
          if (op == Code::BlockThenStart) {
            idx = tape[p] == 0 ? b.jump : idx + 1;
            ++moves;
          } else if (op == Code::BlockThenEnd) {
            idx = tape[p] != 0 ? b.jump : idx + 1;
            ++moves;
          } else if (op == Code::BlockThenLinear) {
            if (tape[p] == 0) {
              idx = b.jump;
              ++moves;
            } else {
              enterLinear(idx, b.jump - 1, code[idx].aux);
            }
          }
          if (idx != start || (kWatch && (moves >= stopAtMoves || idx == target))) break;
        }
        break;
      }
      case Code::LinearStart:
      case Code::LinearEnd: {
        const bool atStart = op == Code::LinearStart;
        hit(idx);
        if (tape[p] == 0) {
          idx = atStart ? ins.jump : idx + 1;
          ++moves;
          break;
        }
        enterLinear(atStart ? idx : ins.jump - 1, atStart ? ins.jump - 1 : idx, ins.aux);
        break;
      }
      case Code::ScanStart:
      case Code::ScanEnd: {
        const bool atStart = op == Code::ScanStart;
        hit(idx);
        if (tape[p] == 0) {
          idx = atStart ? ins.jump : idx + 1;
          ++moves;
          break;
        }
        const std::int32_t open = atStart ? idx : ins.jump - 1;
        const std::int32_t close = atStart ? ins.jump - 1 : idx;
        idx = open + 1;
        ++moves;
        if (targetWithin(open, close)) break;
        const CompiledProgram::Loop& l = program.loops[static_cast<std::size_t>(ins.aux)];
        for (;;) {
          const std::int64_t np = p + l.step;
          // A wrapping or fatal move, or a stop inside the pass, is left to the plain steps.
          if (np < 0 || np > memSize || (kWatch && moves + l.passMoves > stopAtMoves)) break;
          p = np;
          moves += l.passMoves;
          if constexpr (kCount) ++passHits[ins.aux];
          if (tape[p] == 0) {
            idx = close + 1;
            break;
          }
        }
        break;
      }
    }
    if (kWatch && (moves >= stopAtMoves || idx == target)) break;
  }
done:
  m.CellPtr = static_cast<std::int32_t>(p);
  m.Moves = moves;
  m.InstrPos = program.positions[static_cast<std::size_t>(idx)];
  return {};
slowStep:
  // Output, input and anything that may be fatal: the one definition of a step does it.
  m.CellPtr = static_cast<std::int32_t>(p);
  m.Moves = moves;
  m.InstrPos = program.positions[static_cast<std::size_t>(idx)];
  if constexpr (kCount) return CountedStep(m, ctx, hooks, program, *tally);
  return ExecuteStep(m, ctx, hooks);
}

}  // namespace

StepResult RunFree(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                   MachineHooks& hooks, std::int64_t stopAtMoves, std::int32_t cursorTarget) {
  if (stopAtMoves == kNoStop && cursorTarget <= 0)
    return Execute<false, false>(m, program, ctx, hooks, stopAtMoves, cursorTarget, nullptr);
  return Execute<true, false>(m, program, ctx, hooks, stopAtMoves, cursorTarget, nullptr);
}

StepResult RunFreeCounted(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                          MachineHooks& hooks, std::int64_t stopAtMoves, std::int32_t cursorTarget,
                          ProfileTally& tally) {
  if (stopAtMoves == kNoStop && cursorTarget <= 0)
    return Execute<false, true>(m, program, ctx, hooks, stopAtMoves, cursorTarget, &tally);
  return Execute<true, true>(m, program, ctx, hooks, stopAtMoves, cursorTarget, &tally);
}

}  // namespace tw
