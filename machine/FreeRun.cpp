#include "machine/FreeRun.h"

#include <algorithm>

#include "machine/Profile.h"

namespace tw {

using Code = CompiledProgram::Code;

namespace {

using Kind = IrNode::Kind;

// kWatch: whether the caller looks at the moves at all (tw run does not).
// kCount: whether every step is counted into `tally`; a plain run's loop has no trace of it.
// Steps are counted per entry; a node done whole is counted on the node's counters, as the
// native code counts it, and ProfileTally::Fold hands those to the entries.
template <bool kWatch, bool kCount>
StepResult Execute(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                   MachineHooks& hooks, std::int64_t stopAtMoves, ProfileTally* tally) {
  std::int32_t idx = program.IndexAt(m.InstrPos);
  // Only a start or an input completed from the input panel leaves InstrPos on a comment.
  if (idx < 0) {
    if constexpr (kCount) return CountedStep(m, ctx, hooks, program, *tally);
    return ExecuteStep(m, ctx, hooks);
  }
  std::int64_t* const hits = kCount ? tally->entries.data() : nullptr;
  std::int64_t* const nodeHits = kCount ? tally->nodes.data() : nullptr;
  const auto hit = [hits](std::int32_t entry) {
    if constexpr (kCount) ++hits[entry];
  };
  // The run resumes from a stop it paused at by executing it; arriving at one again returns.
  std::int32_t leaving = idx;
  const CompiledProgram::Instr* const code = program.code.data();
  const IrNode* const nodes = program.ir.nodes.data();
  const std::size_t nodeCount = program.ir.nodes.size();
  const IrChange* const changes = program.ir.changes.data();
  std::uint8_t* const tape = m.Tape.data();
  const std::int64_t memSize = ctx.memSize;
  const std::int64_t cells = memSize + 1;
  std::int64_t p = m.CellPtr;
  std::int64_t moves = m.Moves;

  // The helpers take the pointer and the moves as values, so that the loop keeps them in
  // registers.
  const auto onTape = [memSize](const IrNode& n, std::int64_t at) {
    return at + n.minOffset >= 0 && at + n.maxOffset <= memSize;
  };
  // Passes of a loop whose counter moves by one (1 or 255) from `counter`, not 0.
  const auto passesFrom = [](std::uint8_t counterDelta, std::uint8_t counter) -> std::int64_t {
    return counterDelta == 255 ? counter : 256 - counter;
  };
  const auto addTimes = [tape, changes](const IrNode& n, std::int64_t at, std::int64_t passes) {
    const IrChange* c = changes + n.first;
    for (std::int32_t i = 0; i < n.count; ++i)
      if (c[i].role == IrChange::Role::Add)
        tape[at + c[i].offset] =
            static_cast<std::uint8_t>(tape[at + c[i].offset] + passes * c[i].delta);
  };
  // A closed loop (node k) whose loop start has just entered it, its counter not 0, with
  // `done` moves: all its passes at once when it fits the tape and finds its requirements met,
  // or when not all of them fit before the stop, those that do. Their moves, or -1 when its
  // nodes must go on one by one; the loop is done when its counter is 0.
  const auto closedMoves = [&](std::size_t k, std::int64_t at, std::int64_t done) -> std::int64_t {
    const IrNode& n = nodes[k];
    if (!onTape(n, at)) return -1;
    const IrChange* c = changes + n.first;
    for (std::int32_t i = 0; i < n.count; ++i)
      if (c[i].role == IrChange::Role::Require && tape[at + c[i].offset] != c[i].delta) return -1;
    std::int64_t passes = passesFrom(n.counterDelta, tape[at]);
    if (kWatch && done + passes * n.passMoves > stopAtMoves) {
      passes = (stopAtMoves - done) / n.passMoves;
      if (passes == 0) return -1;
    }
    addTimes(n, at, passes);
    tape[at] = static_cast<std::uint8_t>(tape[at] + passes * n.counterDelta);
    if constexpr (kCount) nodeHits[2 * k + 1] += passes;
    return passes * n.passMoves;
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
      case Code::Block: {
        const auto k = static_cast<std::size_t>(ins.aux);
        const IrNode& n = nodes[k];
        // A loop bracket right after the block is tested with it and counted with it.
        const IrNode* const next = k + 1 < nodeCount ? &nodes[k + 1] : nullptr;
        const bool bracket = next && (next->kind == Kind::Open || next->kind == Kind::Close);
        const std::int32_t start = idx;
        const std::int64_t moved = n.moves + (bracket ? 1 : 0);
        // A loop whose body is this block alone jumps back here; its further passes run
        // without another dispatch, each after the checks the boundary before it asks for.
        for (bool again = false;; again = true) {
          if (!onTape(n, p) || (kWatch && moves + moved > stopAtMoves)) {
            if (again) break;
            op = ins.plain;
            goto dispatch;
          }
          const IrChange* c = changes + n.first;
          for (std::int32_t i = 0; i < n.count; ++i)
            tape[p + c[i].offset] = static_cast<std::uint8_t>(tape[p + c[i].offset] + c[i].delta);
          p += n.shift;
          moves += moved;
          if constexpr (kCount) ++nodeHits[2 * k];
          idx = start + n.steps;
          if (bracket) {
            const std::int32_t jump = code[idx].jump;
            if (next->kind == Kind::Close) {
              idx = tape[p] != 0 ? jump : idx + 1;
            } else if (tape[p] == 0) {
              idx = jump;
            } else {
              ++idx;
              if (next->closed)
                if (const std::int64_t taken = closedMoves(k + 1, p, moves); taken >= 0) {
                  moves += taken;
                  if (tape[p] == 0) idx = code[next->step].jump;
                }
            }
          }
          if (idx != start || (kWatch && moves >= stopAtMoves)) break;
        }
        break;
      }
      case Code::Linear:
      case Code::Scan: {
        const auto k = static_cast<std::size_t>(ins.aux);
        const IrNode& n = nodes[k];
        // Entered at the loop start or, resuming, at the loop end.
        const bool atStart = idx == n.step;
        const std::int32_t open = n.step;
        const std::int32_t close = code[open].jump - 1;
        hit(idx);
        if (tape[p] == 0) {
          idx = atStart ? ins.jump : idx + 1;
          ++moves;
          break;
        }
        // The step into the body, as the bracket alone would take it.
        idx = open + 1;
        ++moves;
        if (op == Code::Linear) {
          if (!onTape(n, p)) break;
          const std::uint8_t counter = tape[p];
          std::int64_t passes = passesFrom(n.counterDelta, counter);
          if (kWatch && moves + passes * n.moves > stopAtMoves) {
            // Whole passes whose every step boundary but the last stays below the stop.
            const std::int64_t room = stopAtMoves - moves;
            if (room < n.moves) break;
            passes = room / n.moves;
          }
          addTimes(n, p, passes);
          tape[p] = static_cast<std::uint8_t>(counter + passes * n.counterDelta);
          moves += passes * n.moves;
          if constexpr (kCount) nodeHits[2 * k + 1] += passes;
          if (tape[p] == 0) idx = close + 1;
          break;
        }
        // In locals: the lambdas above take p and moves by reference, which would keep them
        // in memory through this tight loop.
        std::int64_t at = p;
        std::int64_t done = moves;
        std::int64_t passes = 0;
        const std::int64_t shift = n.shift;
        const std::int64_t passMoves = n.moves;
        // A walk's change of the cell it leaves; a scan's adds nothing.
        const std::uint8_t delta = n.count > 0 ? changes[n.first].delta : 0;
        for (;;) {
          const std::int64_t np = at + shift;
          // A wrapping or fatal move, or a stop inside the pass, is left to the plain steps.
          if (np < 0 || np > memSize || (kWatch && done + passMoves > stopAtMoves)) break;
          tape[at] = static_cast<std::uint8_t>(tape[at] + delta);
          at = np;
          done += passMoves;
          ++passes;
          if (tape[at] == 0) {
            idx = close + 1;
            break;
          }
        }
        p = at;
        moves = done;
        if constexpr (kCount) nodeHits[2 * k + 1] += passes;
        break;
      }
      case Code::Closed: {
        const auto k = static_cast<std::size_t>(ins.aux);
        hit(idx);
        ++moves;
        if (tape[p] == 0) {
          idx = ins.jump;
          break;
        }
        ++idx;
        if (const std::int64_t taken = closedMoves(k, p, moves); taken >= 0) {
          moves += taken;
          if (tape[p] == 0) idx = code[nodes[k].step].jump;
        }
        break;
      }
    }
    if (kWatch && moves >= stopAtMoves) break;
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
                   MachineHooks& hooks, std::int64_t stopAtMoves) {
  if (stopAtMoves == kNoStop)
    return Execute<false, false>(m, program, ctx, hooks, stopAtMoves, nullptr);
  return Execute<true, false>(m, program, ctx, hooks, stopAtMoves, nullptr);
}

StepResult RunFreeCounted(MachineState& m, const CompiledProgram& program, const StepContext& ctx,
                          MachineHooks& hooks, std::int64_t stopAtMoves, ProfileTally& tally) {
  if (stopAtMoves == kNoStop)
    return Execute<false, true>(m, program, ctx, hooks, stopAtMoves, &tally);
  return Execute<true, true>(m, program, ctx, hooks, stopAtMoves, &tally);
}

}  // namespace tw
