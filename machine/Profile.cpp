#include "machine/Profile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tw {

std::int64_t ExecutionCounts::CountAt(std::int32_t pos) const {
  auto after = std::upper_bound(spans.begin(), spans.end(), pos,
                                [](std::int32_t p, const CountSpan& s) { return p < s.pos; });
  if (after == spans.begin()) return 0;
  const CountSpan& s = *std::prev(after);
  return pos < s.pos + s.length ? s.count : 0;
}

std::int64_t ExecutionCounts::Total() const {
  std::int64_t total = 0;
  for (const CountSpan& s : spans) total += s.count * s.length;
  return total;
}

std::int64_t ExecutionCounts::Max() const {
  std::int64_t most = 0;
  for (const CountSpan& s : spans) most = std::max(most, s.count);
  return most;
}

void ProfileTally::Attach(const CompiledProgram& program) {
  if (entries.size() != program.code.size()) entries.assign(program.code.size(), 0);
  nodes.assign(2 * program.ir.nodes.size(), 0);
}

void ProfileTally::Fold(const CompiledProgram& program) {
  using Kind = IrNode::Kind;
  const std::vector<IrNode>& ir = program.ir.nodes;
  if (entries.size() != program.code.size() || nodes.size() != 2 * ir.size()) return;
  const auto add = [&](std::size_t from, std::size_t to, std::int64_t count) {
    if (count == 0) return;
    for (std::size_t s = from; s < to; ++s) entries[s] += count;
  };
  // A closed loop's passes are counted as its nodes would have counted them, one by one.
  for (std::size_t k = 0; k < ir.size(); ++k) {
    if (!ir[k].closed || nodes[2 * k + 1] == 0) continue;
    const std::int64_t passes = std::exchange(nodes[2 * k + 1], 0);
    const auto close = static_cast<std::size_t>(ir[k].target) - 1;
    for (std::size_t j = k + 1; j <= close; ++j) {
      const IrNode& n = ir[j];
      if (n.kind == Kind::Gone) continue;
      const bool bracket = n.kind == Kind::Open || n.kind == Kind::Close;
      if (!bracket || ir[j - 1].kind != Kind::Block) nodes[2 * j] += passes;
      if (n.kind == Kind::Linear || n.closed) nodes[2 * j + 1] += passes * n.knownPasses;
      // An inner closed loop's nodes are counted from its passes, when its turn comes.
      if (n.closed) j = static_cast<std::size_t>(n.target) - 1;
    }
  }
  for (std::size_t k = 0; k < ir.size(); ++k) {
    const IrNode& n = ir[k];
    const std::int64_t runs = std::exchange(nodes[2 * k], 0);
    const std::int64_t passes = std::exchange(nodes[2 * k + 1], 0);
    const auto step = static_cast<std::size_t>(n.step);
    switch (n.kind) {
      case Kind::Block:
        add(step, step + static_cast<std::size_t>(n.steps), runs);
        if (program.ir.BracketAt(k + 1))
          add(static_cast<std::size_t>(ir[k + 1].step),
              static_cast<std::size_t>(ir[k + 1].step) + 1, runs);
        break;
      case Kind::Linear:
      case Kind::Scan:
        add(step, step + 1, runs);
        // A pass is the body and the loop end: every step after the start up to the end.
        add(step + 1, static_cast<std::size_t>(program.code[step].jump), passes);
        break;
      default:
        add(step, step + 1, runs);
        break;
    }
  }
}

void ProfileTally::CountStep(const CompiledProgram& program, std::int32_t pos, std::int64_t moves) {
  if (moves <= 0) return;
  const std::int32_t idx = program.IndexAt(pos);
  if (idx >= 0 && static_cast<std::size_t>(idx) < entries.size() &&
      program.code[static_cast<std::size_t>(idx)].count == moves) {
    ++entries[static_cast<std::size_t>(idx)];
    return;
  }
  const CountSpan span{pos, static_cast<std::int32_t>(moves), 1};
  if (!extra_.empty() && extra_.back().pos == span.pos && extra_.back().length == span.length)
    ++extra_.back().count;
  else
    extra_.push_back(span);
}

ExecutionCounts ProfileTally::Counts(const CompiledProgram& program) {
  Fold(program);
  ExecutionCounts counts;
  const std::size_t steps = std::min(entries.size(), program.code.size());
  for (std::size_t i = 0; i + 1 < steps; ++i)
    if (entries[i] > 0)
      counts.spans.push_back({program.positions[i], program.code[i].count, entries[i]});
  if (extra_.empty()) return counts;
  // Rare (a run cut short): the spans are laid over each other by a sweep over their edges.
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  for (const auto* list : {&counts.spans, &extra_})
    for (const CountSpan& s : *list) {
      edges.emplace_back(s.pos, s.count);
      edges.emplace_back(static_cast<std::int64_t>(s.pos) + s.length, -s.count);
    }
  std::sort(edges.begin(), edges.end());
  counts.spans.clear();
  std::int64_t level = 0;
  for (std::size_t i = 0; i < edges.size();) {
    const std::int64_t at = edges[i].first;
    for (; i < edges.size() && edges[i].first == at; ++i) level += edges[i].second;
    if (level > 0 && i < edges.size())
      counts.spans.push_back(
          {static_cast<std::int32_t>(at), static_cast<std::int32_t>(edges[i].first - at), level});
  }
  return counts;
}

StepResult CountedStep(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                       const CompiledProgram& program, ProfileTally& tally) {
  const std::int32_t pos = m.InstrPos;
  const std::int64_t before = m.Moves;
  const StepResult result = ExecuteStep(m, ctx, hooks);
  tally.CountStep(program, pos, m.Moves - before);
  return result;
}

RunProfile MakeProfile(ExecutionCounts counts, std::string_view text, const InstructionSet& set,
                       std::int64_t moves) {
  RunProfile profile;
  profile.moves = moves;
  const OpTable ops(set);
  std::vector<std::size_t> open;  // indices into loops
  auto span = counts.spans.begin();
  std::int32_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto pos = static_cast<std::int32_t>(i + 1);
    const Op op = ops(text[i]);
    if (op == Op::LoopStart) {
      LoopProfile loop;
      loop.pos = pos;
      loop.line = line;
      loop.column = static_cast<std::int32_t>(i - lineStart + 1);
      open.push_back(profile.loops.size());
      profile.loops.push_back(loop);
    }
    while (span != counts.spans.end() && span->pos + span->length <= pos) ++span;
    const std::int64_t count = span != counts.spans.end() && span->pos <= pos ? span->count : 0;
    if (!open.empty()) profile.loops[open.back()].ownMoves += count;
    if (op == Op::LoopEnd && !open.empty()) {
      profile.loops[open.back()].passes = count;
      open.pop_back();
    }
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  for (LoopProfile& loop : profile.loops)
    loop.share = moves > 0 ? static_cast<double>(loop.ownMoves) / static_cast<double>(moves) : 0;
  std::stable_sort(
      profile.loops.begin(), profile.loops.end(),
      [](const LoopProfile& a, const LoopProfile& b) { return a.ownMoves > b.ownMoves; });
  profile.counts = std::move(counts);
  return profile;
}

std::string LoopPlace(const LoopProfile& loop) {
  return std::to_string(loop.line) + ":" + std::to_string(loop.column);
}

std::string ShareText(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", share * 100);
  return text;
}

std::string LoopLine(const LoopProfile& loop) {
  return "loop " + LoopPlace(loop) + " passes " + std::to_string(loop.passes) + " moves " +
         std::to_string(loop.ownMoves) + " share " + ShareText(loop.share);
}

}  // namespace tw
