#include "machine/ProgramIR.h"

#include <algorithm>
#include <map>

namespace tw {

namespace {

using Code = CompiledProgram::Code;
using Kind = IrNode::Kind;

bool IsRun(Code c) {
  return c == Code::Add || c == Code::Increment || c == Code::Decrement || c == Code::Right ||
         c == Code::Left;
}

// A straight stretch of runs [begin, end) of the compiled steps. With `folded`, the changes are
// summed per cell; otherwise each cell run stays a change of its own, in order, so that a run
// that may be fatal is checked against the value it finds.
IrNode BuildBlock(const CompiledProgram& program, std::size_t begin, std::size_t end, bool folded,
                  std::vector<IrChange>& changes) {
  IrNode node;
  node.kind = Kind::Block;
  node.step = static_cast<std::int32_t>(begin);
  node.steps = static_cast<std::int32_t>(end - begin);
  node.first = static_cast<std::int32_t>(changes.size());
  node.checked = !folded;
  std::map<std::int64_t, std::uint8_t> sums;
  for (std::size_t i = begin; i < end; ++i) {
    const auto& ins = program.code[i];
    if (ins.plain == Code::Right || ins.plain == Code::Left) {
      node.shift += ins.plain == Code::Right ? ins.count : -std::int64_t{ins.count};
      node.minOffset = std::min(node.minOffset, node.shift);
      node.maxOffset = std::max(node.maxOffset, node.shift);
    } else if (folded) {
      auto& sum = sums[node.shift];
      sum = static_cast<std::uint8_t>(sum + ins.delta);
    } else {
      changes.push_back({static_cast<std::int32_t>(node.shift), ins.delta, ins.plain, ins.count,
                         static_cast<std::int32_t>(i), node.moves});
    }
    node.moves += ins.count;
  }
  for (const auto& [offset, delta] : sums)
    if (delta != 0)
      changes.push_back({static_cast<std::int32_t>(offset), delta, Code::Add, 0, 0, 0});
  node.count = static_cast<std::int32_t>(changes.size()) - node.first;
  return node;
}

// A loop made of one block that keeps the pointer and counts its cell at offset 0 by one per
// pass becomes Linear; a loop of one pointer run becomes Scan.
void FoldLoops(ProgramIR& ir, bool valuesWrap) {
  auto& nodes = ir.nodes;
  for (std::size_t k = 0; k + 3 < nodes.size(); ++k) {
    IrNode& open = nodes[k];
    IrNode& body = nodes[k + 1];
    IrNode& close = nodes[k + 2];
    if (open.kind != Kind::Open || body.kind != Kind::Block || close.kind != Kind::Close ||
        open.target != static_cast<std::int32_t>(k + 3) ||
        close.target != static_cast<std::int32_t>(k + 1))
      continue;
    if (body.shift == 0 && valuesWrap && !body.checked) {
      auto begin = ir.changes.begin() + body.first;
      auto end = begin + body.count;
      auto counter = std::find_if(begin, end, [](const IrChange& c) { return c.offset == 0; });
      if (counter == end || (counter->delta != 1 && counter->delta != 255)) continue;
      open.kind = Kind::Linear;
      open.counterDelta = counter->delta;
      std::rotate(counter, counter + 1, end);  // the counter last, out of the count
      open.first = body.first;
      open.count = body.count - 1;
    } else if (body.steps == 1 && body.count == 0 && body.shift != 0) {
      open.kind = Kind::Scan;
      open.shift = body.shift;
    } else {
      continue;
    }
    open.minOffset = body.minOffset;
    open.maxOffset = body.maxOffset;
    open.moves = body.moves + 1;
    body.kind = Kind::Gone;
    close.kind = Kind::Gone;
  }
}

}  // namespace

ProgramIR BuildProgramIR(const MachineState& m, const CompiledProgram& program,
                         const StepContext& ctx) {
  ProgramIR ir;
  const std::size_t endStep = program.code.size() - 1;
  // A jump may land inside a stretch only when a bracket is no step (a hand-edited set), but a
  // node must begin wherever a jump lands.
  std::vector<bool> landing(program.code.size(), false);
  for (const auto& ins : program.code)
    if (ins.plain == Code::LoopStart || ins.plain == Code::LoopEnd)
      landing[static_cast<std::size_t>(ins.jump)] = true;
  const bool valuesWrap = !ctx.fatalValueHigh && !ctx.fatalValueLow;
  std::vector<std::int32_t> nodeAt(program.code.size(), -1);
  for (std::size_t i = 0; i <= endStep;) {
    const auto& ins = program.code[i];
    nodeAt[i] = static_cast<std::int32_t>(ir.nodes.size());
    // A stop is no run: a stretch ends before it.
    const auto isRun = [&](std::size_t k) {
      return IsRun(program.code[k].plain) && program.code[k].code != Code::Stop;
    };
    if (isRun(i)) {
      std::size_t end = i + 1;
      while (end < endStep && isRun(end) && !landing[end]) ++end;
      ir.nodes.push_back(BuildBlock(program, i, end, valuesWrap, ir.changes));
      i = end;
      continue;
    }
    IrNode node;
    node.step = static_cast<std::int32_t>(i);
    switch (ins.code == Code::Stop ? Code::Stop : ins.plain) {
      case Code::Stop:
        node.kind = Kind::Stop;
        break;
      case Code::LoopStart:
        node.kind = Kind::Open;
        node.moves = 1;
        break;
      case Code::LoopEnd:
        node.kind = Kind::Close;
        node.moves = 1;
        break;
      case Code::End:
        node.kind = Kind::End;
        break;
      default: {
        const char c = m.ProgramText[static_cast<std::size_t>(program.positions[i]) - 1];
        node.kind = ctx.ops(c) == Op::Output ? Kind::Output : Kind::Exact;
        node.moves = 1;
        break;
      }
    }
    ir.nodes.push_back(node);
    ++i;
  }
  for (auto& node : ir.nodes)
    if (node.kind == Kind::Open || node.kind == Kind::Close)
      node.target =
          nodeAt[static_cast<std::size_t>(program.code[static_cast<std::size_t>(node.step)].jump)];
  FoldLoops(ir, valuesWrap);
  return ir;
}

}  // namespace tw
