#include "machine/ProgramIR.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include "machine/BigTables.h"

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
  for (std::size_t i = begin; i < end; ++i) {
    const auto& ins = program.code[i];
    if (ins.plain == Code::Right || ins.plain == Code::Left) {
      node.shift += ins.plain == Code::Right ? ins.count : -ins.count;
      node.minOffset = std::min(node.minOffset, node.shift);
      node.maxOffset = std::max(node.maxOffset, node.shift);
    } else {
      changes.push_back({node.shift, ins.delta, ins.plain, IrChange::Role::Add, ins.count,
                         static_cast<std::int32_t>(i), static_cast<std::int32_t>(node.moves)});
    }
    node.moves += ins.count;
  }
  if (folded) {
    // Summed per cell, in the order of the offsets.
    const auto from = changes.begin() + node.first;
    std::stable_sort(from, changes.end(),
                     [](const IrChange& x, const IrChange& y) { return x.offset < y.offset; });
    auto out = from;
    for (auto c = from; c != changes.end();) {
      IrChange sum{c->offset, 0, Code::Add};
      for (; c != changes.end() && c->offset == sum.offset; ++c)
        sum.delta = static_cast<std::uint8_t>(sum.delta + c->delta);
      if (sum.delta != 0) *out++ = sum;
    }
    changes.erase(out, changes.end());
  }
  node.count = static_cast<std::int32_t>(changes.size()) - node.first;
  return node;
}

// A loop made of one block that keeps the pointer and counts its cell at offset 0 by one per
// pass becomes Linear; a loop of pointer runs that go one way, or of a change of its cell and a
// pointer run, becomes Scan.
void FoldLoops(ProgramIR& ir, bool valuesWrap, std::int64_t memSize) {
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
    } else if (body.shift != 0 &&
               (body.moves == std::abs(body.shift) ||
                (body.steps == 2 && body.count == 1 && !body.checked &&
                 ir.changes[static_cast<std::size_t>(body.first)].offset == 0))) {
      // A walk changes only the cell it leaves, which no later pass tests: the cells its passes
      // test are as they were on entry. A scan's pass may be several pointer runs (a line break
      // splits a run in two), all one way, since their moves are its shift: a pass whose end is
      // on the tape stays on it, and no cell changes on the way.
      open.kind = Kind::Scan;
      open.shift = body.shift;
      open.first = body.first;
      open.count = body.count;
    } else {
      continue;
    }
    open.minOffset = body.minOffset;
    open.maxOffset = body.maxOffset;
    open.moves = body.moves + 1;
    // The pointer stays within the memSize + 1 cells: no more than memSize / |shift| passes.
    if (open.kind == Kind::Scan)
      open.passMoves = memSize / std::abs(static_cast<std::int64_t>(open.shift)) * open.moves;
    body.kind = Kind::Gone;
    close.kind = Kind::Gone;
  }
}

// What one pass of a loop does to a cell, from its value on entry x: x + delta, or a constant.
// Unknown: a counted loop ran from a cell whose value was not known.
struct CellEffect {
  enum class Kind : std::uint8_t { Affine, Const, Unknown };
  Kind kind = Kind::Affine;
  std::uint8_t value = 0;  // delta or constant
};

// One pass of the loop whose nodes lie in (open, close), from the cells in `start` (others
// Affine 0). Counted loops whose counter is not a constant are noted in `needed` and leave
// their cells Unknown. Fails (false) on anything else than blocks and counted loops, or when the
// pointer does not come back.
struct PassResult {
  std::map<std::int64_t, CellEffect> cells;
  std::vector<std::int64_t> needed;
  std::int64_t moves = 1;  // the loop end
  std::int64_t minOffset = 0;
  std::int64_t maxOffset = 0;
};

bool SimulatePass(ProgramIR& ir, std::size_t open, std::size_t close,
                  const std::map<std::int64_t, CellEffect>& start, PassResult& r) {
  using EK = CellEffect::Kind;
  r.cells = start;
  std::int64_t ptr = 0;
  const auto add = [&](std::int64_t at, std::uint8_t delta) {
    CellEffect& c = r.cells[at];
    c.value = static_cast<std::uint8_t>(c.value + delta);
  };
  const auto span = [&](std::int64_t lo, std::int64_t hi) {
    r.minOffset = std::min(r.minOffset, ptr + lo);
    r.maxOffset = std::max(r.maxOffset, ptr + hi);
  };
  for (std::size_t k = open + 1; k < close; ++k) {
    IrNode& n = ir.nodes[k];
    if (n.kind == Kind::Gone) continue;
    const IrChange* changes = ir.changes.data() + n.first;
    if (n.kind == Kind::Block && !n.checked) {
      span(n.minOffset, n.maxOffset);
      for (std::int32_t i = 0; i < n.count; ++i) add(ptr + changes[i].offset, changes[i].delta);
      ptr += n.shift;
      r.moves += n.moves;
      continue;
    }
    const bool closed = n.kind == Kind::Open && n.closed;
    if (n.kind != Kind::Linear && !closed) return false;
    // A closed loop inside is taken whole, like a counted one.
    const std::size_t next = closed ? static_cast<std::size_t>(n.target) - 1 : k;
    span(n.minOffset, n.maxOffset);
    CellEffect& counter = r.cells[ptr];
    if (counter.kind != EK::Const) {
      r.needed.push_back(ptr);
      counter = {EK::Const, 0};
      for (std::int32_t i = 0; i < n.count; ++i) r.cells[ptr + changes[i].offset] = {EK::Unknown};
      k = next;
      continue;
    }
    const std::int64_t passes = n.counterDelta == 255 ? counter.value : (256 - counter.value) & 255;
    n.knownPasses = passes;
    counter.value = 0;
    if (passes > 0) {
      for (std::int32_t i = 0; i < n.count; ++i) {
        const std::int64_t at = ptr + changes[i].offset;
        if (changes[i].role == IrChange::Role::Add) {
          add(at, static_cast<std::uint8_t>(changes[i].delta * passes));
          continue;
        }
        // The closed loop's requirement: from a constant it holds or not; else the cell must be
        // assumed.
        CellEffect& cell = r.cells[at];
        if (cell.kind == EK::Const && cell.value != changes[i].delta) return false;
        if (cell.kind != EK::Const) r.needed.push_back(at);
        cell = {EK::Const, changes[i].delta};
      }
    }
    r.moves += 1 + passes * (closed ? n.passMoves : n.moves);
    k = next;
  }
  return ptr == 0;
}

// A loop of blocks, counted loops and closed loops whose counter moves by one per pass becomes
// closed when every pass does the same: the loops inside run from cells that the pass sets to a
// constant before them, or that hold on entry the constant the pass leaves in them (a
// requirement checked on entry). Inner loops are looked at first.
void CloseLoops(ProgramIR& ir) {
  using EK = CellEffect::Kind;
  auto& nodes = ir.nodes;
  for (std::size_t k = nodes.size(); k-- > 0;) {
    if (nodes[k].kind != Kind::Open) continue;
    const auto close = static_cast<std::size_t>(nodes[k].target) - 1;
    if (close >= nodes.size() || nodes[close].kind != Kind::Close ||
        nodes[close].target != static_cast<std::int32_t>(k + 1))
      continue;
    // The cells whose entry value a counted loop needs are assumed to hold the constant that
    // the pass leaves there, until a pass needs no more; that pass must leave the same.
    std::map<std::int64_t, CellEffect> assumed;
    PassResult pass;
    bool ok = false;
    for (int round = 0; round < 8; ++round) {
      pass = PassResult();
      if (!SimulatePass(ir, k, close, assumed, pass)) break;
      if (pass.needed.empty()) {
        ok = true;
        break;
      }
      bool more = true;
      for (const std::int64_t at : pass.needed) {
        const CellEffect end = pass.cells[at];
        if (end.kind != EK::Const || at == 0 || assumed.count(at) > 0) more = false;
        assumed[at] = end;
      }
      if (!more) break;
    }
    if (!ok) continue;
    for (const auto& [at, value] : assumed)
      if (pass.cells[at].kind != EK::Const || pass.cells[at].value != value.value) ok = false;
    const CellEffect counter = pass.cells[0];
    if (!ok || counter.kind != EK::Affine || (counter.value != 1 && counter.value != 255) ||
        assumed.count(0) > 0)
      continue;
    IrNode& n = nodes[k];
    n.closed = true;
    n.counterDelta = counter.value;
    n.passMoves = pass.moves;
    n.minOffset = pass.minOffset;
    n.maxOffset = pass.maxOffset;
    n.first = static_cast<std::int32_t>(ir.changes.size());
    for (const auto& [at, value] : assumed)
      ir.changes.push_back(
          {static_cast<std::int32_t>(at), value.value, Code::Add, IrChange::Role::Require});
    // Only assumed cells end at a constant, the one they began at.
    for (const auto& [at, cell] : pass.cells)
      if (at != 0 && assumed.count(at) == 0 && cell.value != 0)
        ir.changes.push_back({static_cast<std::int32_t>(at), cell.value, Code::Add});
    n.count = static_cast<std::int32_t>(ir.changes.size()) - n.first;
  }
}

// A sum modulo 256 over the cells as a stretch found them: `constant`, plus each term's factor
// times its cell, the terms in the order of their cells.
struct Sum {
  std::uint8_t constant = 0;
  std::vector<IrTerm> terms;

  static Sum Of(std::int64_t cell) { return {0, {{static_cast<std::int32_t>(cell), 1}}}; }
  // Adds `times` times `other`.
  void Add(const Sum& other, std::uint8_t times) {
    constant = static_cast<std::uint8_t>(constant + times * other.constant);
    for (const IrTerm& t : other.terms) {
      auto at = std::lower_bound(terms.begin(), terms.end(), t.cell,
                                 [](const IrTerm& x, std::int32_t cell) { return x.cell < cell; });
      const auto factor = static_cast<std::uint8_t>(times * t.factor);
      if (at != terms.end() && at->cell == t.cell) {
        at->factor = static_cast<std::uint8_t>(at->factor + factor);
        if (at->factor == 0) terms.erase(at);
      } else if (factor != 0) {
        terms.insert(at, {t.cell, factor});
      }
    }
  }
  std::uint8_t FactorOf(std::int64_t cell) const {
    for (const IrTerm& t : terms)
      if (t.cell == cell) return t.factor;
    return 0;
  }
  bool operator==(const Sum& other) const {
    if (constant != other.constant || terms.size() != other.terms.size()) return false;
    for (std::size_t i = 0; i < terms.size(); ++i)
      if (terms[i].cell != other.terms[i].cell || terms[i].factor != other.terms[i].factor)
        return false;
    return true;
  }
};

// One pass of a stretch, member by member: what the cells it changed hold, as sums over the
// cells as they were where it began, and the passes of its counted loops. A block only adds
// constants; every term comes from a counted loop's counter.
class StretchPass {
 public:
  // `zeros`: cells known to hold 0 where the pass begins.
  explicit StretchPass(std::vector<std::int32_t> zeros = {}) : zeros_(std::move(zeros)) {}

  // Member node j, begun `ptr` cells from where the stretch began.
  void Take(const ProgramIR& ir, std::size_t j, std::int64_t ptr) {
    const IrNode& n = ir.nodes[j];
    const IrChange* changes = ir.changes.data() + n.first;
    if (n.kind == Kind::Block) {
      for (std::int32_t i = 0; i < n.count; ++i) {
        Sum cell = Cell(ptr + changes[i].offset);
        cell.constant = static_cast<std::uint8_t>(cell.constant + changes[i].delta);
        changed_[ptr + changes[i].offset] = std::move(cell);
      }
      return;
    }
    if (ClearsAsFound(ir, j, ptr)) {
      clears_.push_back({static_cast<std::int32_t>(j), static_cast<std::int32_t>(ptr)});
      changed_[ptr] = Sum();
      return;
    }
    Sum passes;
    passes.Add(Cell(ptr), n.counterDelta == 255 ? 1 : 255);
    for (const IrTerm& t : passes.terms)
      if (std::find(inputs_.begin(), inputs_.end(), t.cell) == inputs_.end())
        inputs_.push_back(t.cell);
    for (std::int32_t i = 0; i < n.count; ++i) {
      Sum cell = Cell(ptr + changes[i].offset);
      cell.Add(passes, changes[i].delta);
      changed_[ptr + changes[i].offset] = std::move(cell);
    }
    changed_[ptr] = Sum();
    passes_.emplace_back(static_cast<std::int32_t>(j), std::move(passes));
  }

  // How many cells the sums read once member node j, begun `ptr` cells away, is taken too.
  std::size_t InputsWith(const ProgramIR& ir, std::size_t j, std::int64_t ptr) const {
    std::size_t count = inputs_.size();
    if (ir.nodes[j].kind == Kind::Linear && !ClearsAsFound(ir, j, ptr))
      for (const IrTerm& t : Cell(ptr).terms)
        if (std::find(inputs_.begin(), inputs_.end(), t.cell) == inputs_.end()) ++count;
    return count;
  }

  // The plan of the pass, appended to the tables of `plans`; `tested`: the cell the loop
  // bracket after the stretch tests, when `bracket`.
  IrPlan Plan(StretchPlans& plans, bool bracket, std::int64_t tested) const {
    IrPlan plan;
    std::vector<Sum> values;
    std::vector<std::int32_t> inputs = inputs_;
    const auto valueOf = [&](const Sum& sum) {
      const auto found = std::find(values.begin(), values.end(), sum);
      if (found != values.end()) return static_cast<std::int32_t>(found - values.begin());
      values.push_back(sum);
      return static_cast<std::int32_t>(values.size() - 1);
    };
    plan.firstPasses = static_cast<std::int32_t>(plans.passes.size());
    for (const auto& [node, passes] : passes_) plans.passes.push_back({node, valueOf(passes)});
    plan.firstWrite = static_cast<std::int32_t>(plans.writes.size());
    for (const auto& [cell, sum] : changed_) {
      const bool zero = IsZero(cell);
      if (sum == (zero ? Sum() : Sum::Of(cell))) continue;
      // A cell whose sum keeps what it held gets the rest added, unless the plan reads it
      // anyway: then the whole sum, which another use may share, is stored. So is the cell the
      // bracket tests, from a register that the test reads too, when a register is left for
      // reading the cell.
      const bool keepsCell = sum.FactorOf(cell) == 1;
      const bool read = std::find(inputs.begin(), inputs.end(), cell) != inputs.end();
      const bool test =
          bracket && tested == cell && keepsCell && (read || inputs.size() < kPlanInputs);
      IrWrite write{static_cast<std::int32_t>(cell), 0, keepsCell && !test && !read};
      if (write.add) {
        Sum added = sum;
        added.Add(Sum::Of(cell), 255);
        write.value = valueOf(added);
      } else {
        if (sum.FactorOf(cell) != 0 && !read) inputs.push_back(static_cast<std::int32_t>(cell));
        write.value = valueOf(sum);
        if (bracket && tested == cell) plan.tested = write.value;
      }
      plans.writes.push_back(write);
    }
    plan.firstValue = static_cast<std::int32_t>(plans.values.size());
    for (const Sum& sum : values) {
      plans.values.push_back({sum.constant, static_cast<std::int32_t>(plans.terms.size()),
                              static_cast<std::int32_t>(sum.terms.size())});
      plans.terms.insert(plans.terms.end(), sum.terms.begin(), sum.terms.end());
    }
    plan.firstInput = static_cast<std::int32_t>(plans.inputs.size());
    plans.inputs.insert(plans.inputs.end(), inputs.begin(), inputs.end());
    plan.valueCount = static_cast<std::int32_t>(values.size());
    plan.inputCount = static_cast<std::int32_t>(inputs.size());
    plan.writeCount = static_cast<std::int32_t>(plans.writes.size()) - plan.firstWrite;
    plan.passesCount = static_cast<std::int32_t>(plans.passes.size()) - plan.firstPasses;
    plan.firstClear = static_cast<std::int32_t>(plans.clears.size());
    plans.clears.insert(plans.clears.end(), clears_.begin(), clears_.end());
    plan.clearCount = static_cast<std::int32_t>(clears_.size());
    return plan;
  }

 private:
  // Whether member node j, begun `ptr` cells away, is a `[-]` of a cell as the stretch found
  // it: no other sum can read that cell then, as nothing before it did and it leaves 0.
  bool ClearsAsFound(const ProgramIR& ir, std::size_t j, std::int64_t ptr) const {
    const IrNode& n = ir.nodes[j];
    return n.kind == Kind::Linear && n.count == 0 && n.counterDelta == 255 &&
           Cell(ptr) == Sum::Of(ptr);
  }
  bool IsZero(std::int64_t cell) const {
    return std::find(zeros_.begin(), zeros_.end(), cell) != zeros_.end();
  }
  Sum Cell(std::int64_t at) const {
    if (const auto found = changed_.find(at); found != changed_.end()) return found->second;
    return IsZero(at) ? Sum() : Sum::Of(at);
  }

  std::map<std::int64_t, Sum> changed_;
  std::vector<std::pair<std::int32_t, Sum>> passes_;  // node, its passes
  std::vector<std::int32_t> inputs_;                  // the cells the passes read
  std::vector<IrClear> clears_;
  std::vector<std::int32_t> zeros_;
};

// Blocks and counted loops in a row, up to anything else, become a stretch when there are two or
// more of them or a counted loop. A stretch ends before a counted loop that would make its plan
// read more than kPlanInputs cells.
void GroupStretches(ProgramIR& ir) {
  auto& nodes = ir.nodes;
  for (std::size_t k = 0; k < nodes.size();) {
    std::size_t j = k;
    int members = 0;
    std::int64_t shift = 0;
    std::int64_t moves = 0;
    std::int64_t most = 0;  // beyond `moves`
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    StretchPass pass;
    // A block whose runs may be fatal keeps its own checks.
    while (j < nodes.size() &&
           ((nodes[j].kind == Kind::Block && !nodes[j].checked) || nodes[j].kind == Kind::Linear) &&
           (members == 0 || pass.InputsWith(ir, j, shift) <= kPlanInputs)) {
      const IrNode& n = nodes[j];
      pass.Take(ir, j, shift);
      lo = std::min(lo, shift + n.minOffset);
      hi = std::max(hi, shift + n.maxOffset);
      if (n.kind == Kind::Block) {
        moves += n.moves;
        shift += n.shift;
        j += 1;
      } else {
        moves += 1;
        most += 255 * static_cast<std::int64_t>(n.moves);
        j += 3;  // its body and loop end are gone
      }
      ++members;
    }
    // A counted loop alone is a stretch too: in one, it is done without a branch on its counter.
    if (members >= 2 || (members == 1 && nodes[k].kind == Kind::Linear)) {
      if (ir.BracketAt(j)) moves += 1;
      nodes[k].stretch = static_cast<std::int32_t>(ir.stretches.size());
      IrStretch& stretch = ir.stretches.emplace_back();
      stretch.end = static_cast<std::int32_t>(j);
      stretch.moves = static_cast<std::int32_t>(moves);
      stretch.most = moves + most;
      stretch.minOffset = static_cast<std::int32_t>(lo);
      stretch.maxOffset = static_cast<std::int32_t>(hi);
      stretch.shift = static_cast<std::int32_t>(shift);
    }
    k = std::max(j, k + 1);
  }
}

// Whether a stretch begins at node k and is the whole body of a loop that is not closed.
bool IsLoopBody(const ProgramIR& ir, std::size_t k) {
  const auto& nodes = ir.nodes;
  if (k == 0 || nodes[k].stretch < 0) return false;
  const IrNode& open = nodes[k - 1];
  const auto end =
      static_cast<std::size_t>(ir.stretches[static_cast<std::size_t>(nodes[k].stretch)].end);
  return open.kind == Kind::Open && !open.closed && end < nodes.size() &&
         nodes[end].kind == Kind::Close && nodes[end].target == static_cast<std::int32_t>(k);
}

// A loop whose whole body is one stretch that moves the pointer: its passes from one entry are
// bounded by how far the pointer may go, so that they need check nothing else; and the counters
// of its counted loops, not written after them, are 0 when the next pass begins.
void BoundShiftingLoops(ProgramIR& ir) {
  auto& nodes = ir.nodes;
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    if (!IsLoopBody(ir, k)) continue;
    IrStretch& stretch = ir.stretches[static_cast<std::size_t>(nodes[k].stretch)];
    if (stretch.shift == 0) continue;
    stretch.shiftingLoop = true;
    std::vector<std::int32_t> zeros;
    const auto forget = [&](std::int64_t offset) {
      zeros.erase(std::remove(zeros.begin(), zeros.end(), offset), zeros.end());
    };
    ir.ForEachMember(k, [&](std::size_t j, std::int64_t ptr) {
      const IrNode& n = nodes[j];
      for (std::int32_t i = 0; i < n.count; ++i)
        forget(ptr + ir.changes[static_cast<std::size_t>(n.first + i)].offset);
      if (n.kind == Kind::Linear) zeros.push_back(static_cast<std::int32_t>(ptr));
    });
    stretch.firstZero = static_cast<std::int32_t>(ir.zeros.size());
    stretch.zeroCount = static_cast<std::int32_t>(zeros.size());
    for (const std::int32_t z : zeros) ir.zeros.push_back(z - stretch.shift);
  }
}

// A loop whose whole body is one stretch that keeps the pointer and changes the loop's cell by
// one a pass, in its blocks alone: its passes are known on entry.
void CountStretchLoops(ProgramIR& ir) {
  auto& nodes = ir.nodes;
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    if (!IsLoopBody(ir, k)) continue;
    IrStretch& stretch = ir.stretches[static_cast<std::size_t>(nodes[k].stretch)];
    if (stretch.shift != 0) continue;
    std::uint8_t delta = 0;
    bool counted = true;
    ir.ForEachMember(k, [&](std::size_t j, std::int64_t ptr) {
      const IrNode& n = nodes[j];
      if (n.kind == Kind::Linear && ptr == 0) counted = false;  // it clears the counter
      for (std::int32_t i = 0; i < n.count; ++i) {
        const IrChange& c = ir.changes[static_cast<std::size_t>(n.first + i)];
        if (ptr + c.offset != 0) continue;
        if (n.kind == Kind::Block)
          delta = static_cast<std::uint8_t>(delta + c.delta);
        else
          counted = false;
      }
    });
    if (!counted || (delta != 1 && delta != 255)) continue;
    stretch.countedLoop = true;
    stretch.counterDelta = delta;
  }
}

// Appends to `plans.kept` the inputs of `plan`, a shifting loop's pass, that the pass stores as
// it read them `shift` cells back, where the next pass reads them.
void KeptInputs(StretchPlans& plans, const IrPlan& plan, std::int32_t shift) {
  const std::int32_t* inputs = plans.inputs.data() + plan.firstInput;
  const IrWrite* writes = plans.writes.data() + plan.firstWrite;
  for (std::int32_t i = 0; i < plan.writeCount; ++i) {
    const IrWrite& w = writes[i];
    const IrValue& value = plans.values[static_cast<std::size_t>(plan.firstValue + w.value)];
    const IrTerm* terms = plans.terms.data() + value.firstTerm;
    if (w.add || value.termCount != 1 || terms[0].factor != 1 || value.constant != 0 ||
        terms[0].cell != w.cell - shift)
      continue;
    const std::int32_t* in = std::find(inputs, inputs + plan.inputCount, terms[0].cell);
    if (in != inputs + plan.inputCount)
      plans.kept.push_back(static_cast<std::int32_t>(in - inputs));
  }
}

}  // namespace

// Each stretch's pass as a plan; a shifting loop's passes after its first also with the cells
// the pass before left 0 known.
StretchPlans ProgramIR::Plans() const {
  StretchPlans plans;
  plans.stretches.resize(stretches.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].stretch < 0) continue;
    const IrStretch& stretch = stretches[static_cast<std::size_t>(nodes[k].stretch)];
    StretchPlans::OfStretch& of = plans.stretches[static_cast<std::size_t>(nodes[k].stretch)];
    const bool bracket = BracketAt(static_cast<std::size_t>(stretch.end));
    const auto planned = [&](std::vector<std::int32_t> known) {
      StretchPass pass(std::move(known));
      ForEachMember(k, [&](std::size_t j, std::int64_t ptr) { pass.Take(*this, j, ptr); });
      return pass.Plan(plans, bracket, stretch.shift);
    };
    of.plan = planned({});
    if (stretch.shiftingLoop && stretch.zeroCount > 0) {
      const auto first = zeros.begin() + stretch.firstZero;
      of.afterFirst = planned({first, first + stretch.zeroCount});
      of.firstDeferred = static_cast<std::int32_t>(plans.deferred.size());
      const auto writes = plans.writes.begin() + of.afterFirst.firstWrite;
      for (auto z = first; z != first + stretch.zeroCount; ++z)
        if (std::any_of(writes, writes + of.afterFirst.writeCount,
                        [z](const IrWrite& w) { return w.cell == *z; }))
          plans.deferred.push_back(*z);
      of.deferredCount = static_cast<std::int32_t>(plans.deferred.size()) - of.firstDeferred;
    }
    if (stretch.shiftingLoop) {
      const IrPlan& loop = stretch.zeroCount > 0 ? of.afterFirst : of.plan;
      of.firstKept = static_cast<std::int32_t>(plans.kept.size());
      KeptInputs(plans, loop, stretch.shift);
      of.keptCount = static_cast<std::int32_t>(plans.kept.size()) - of.firstKept;
    }
  }
  return plans;
}

namespace {

// Loop ends right after the end of another loop, as in `[->+<[->+<]]`: each tests the cell the
// loop before it left 0.
void SettleLoopEnds(ProgramIR& ir) {
  auto& nodes = ir.nodes;
  // Where a loop end goes back to, its cell is not 0. Only a hand-edited set, whose brackets
  // need not be steps, can make that the node after a loop end.
  std::vector<bool> goneBackTo(nodes.size() + 1, false);
  for (const IrNode& n : nodes)
    if (n.kind == Kind::Close) goneBackTo[static_cast<std::size_t>(n.target)] = true;
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    // A folded loop's end is gone, the node before this one.
    const Kind before = nodes[k - 1].kind;
    nodes[k].settled = nodes[k].kind == Kind::Close && !goneBackTo[k] &&
                       (before == Kind::Close || before == Kind::Gone);
  }
}

// The nodes of the steps of `program`, and the passes over them: loops with passes known on
// entry and scans folded, the loops around them closed whose passes are known on entry, and
// the stretches grouped, the loops of one stretch bounded or counted, the cells the stretches
// read after changing them, and the loop ends that never go back.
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
  // A stop is no run: a stretch ends before it.
  const auto isRun = [&](std::size_t k) {
    return IsRun(program.code[k].plain) && program.code[k].code != Code::Stop;
  };
  // The step after the node that begins at step i.
  const auto nodeEnd = [&](std::size_t i) {
    std::size_t end = i + 1;
    if (isRun(i))
      while (end < endStep && isRun(end) && !landing[end]) ++end;
    return end;
  };
  // Counted first, so that a big program's nodes are allocated once at their size.
  std::size_t count = 0;
  for (std::size_t i = 0; i <= endStep; i = nodeEnd(i)) ++count;
  ReserveTable(ir.nodes, count);
  for (std::size_t i = 0; i <= endStep;) {
    const auto& ins = program.code[i];
    if (isRun(i)) {
      const std::size_t end = nodeEnd(i);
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
  // The nodes begin at increasing steps, and a node begins wherever a jump lands.
  for (auto& node : ir.nodes)
    if (node.kind == Kind::Open || node.kind == Kind::Close) {
      const std::int32_t jump = program.code[static_cast<std::size_t>(node.step)].jump;
      node.target = static_cast<std::int32_t>(
          std::lower_bound(ir.nodes.begin(), ir.nodes.end(), jump,
                           [](const IrNode& n, std::int32_t step) { return n.step < step; }) -
          ir.nodes.begin());
    }
  FoldLoops(ir, valuesWrap, ctx.memSize);
  if (valuesWrap) CloseLoops(ir);
  GroupStretches(ir);
  BoundShiftingLoops(ir);
  CountStretchLoops(ir);
  SettleLoopEnds(ir);
  return ir;
}

}  // namespace

IrDescent ProgramIR::DescentAt(std::size_t k) const {
  // A level: a block without fatal runs, not in a stretch, whose bracket opens a loop that is
  // not done at once.
  const auto level = [&](std::size_t j) {
    if (j + 1 >= nodes.size()) return false;
    const IrNode& n = nodes[j];
    const IrNode& open = nodes[j + 1];
    return n.kind == IrNode::Kind::Block && !n.checked && n.stretch < 0 &&
           open.kind == IrNode::Kind::Open && !open.closed;
  };
  const auto inside = [&](std::size_t j) {
    if (j < 2 || !level(j - 2)) return false;
    const auto close = static_cast<std::size_t>(nodes[j - 1].target) - 1;
    return nodes[close].kind == IrNode::Kind::Close && nodes[close].settled;
  };
  IrDescent d;
  if (!level(k) || inside(k)) return d;
  constexpr std::int64_t kMost = std::int64_t{1} << 30;  // of moves and offsets
  std::int64_t ptr = 0;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::vector<std::int32_t> cells;
  for (std::size_t j = k; d.levels < kDescentLevels && level(j); j += 2) {
    const IrNode& n = nodes[j];
    const std::int64_t moves = d.moves + n.moves + 1;
    const std::int64_t from = std::min(lo, ptr + n.minOffset);
    const std::int64_t to = std::max(hi, ptr + n.maxOffset);
    if (moves > kMost || to - from > kMost) break;
    const std::size_t had = cells.size();
    const auto meet = [&](std::int64_t cell) {
      if (std::find(cells.begin(), cells.end(), cell) == cells.end())
        cells.push_back(static_cast<std::int32_t>(cell));
    };
    for (std::int32_t i = 0; i < n.count; ++i)
      meet(ptr + changes[static_cast<std::size_t>(n.first + i)].offset);
    meet(ptr + n.shift);
    if (cells.size() > kDescentCells) {
      cells.resize(had);
      break;
    }
    d.moves = moves;
    lo = from;
    hi = to;
    ptr += n.shift;
    ++d.levels;
  }
  if (d.levels < 2) return IrDescent{};
  d.minOffset = static_cast<std::int32_t>(lo);
  d.maxOffset = static_cast<std::int32_t>(hi);
  d.cells = std::move(cells);
  IrDescent::Way way;
  way.added.assign(d.cells.size(), 0);
  for (std::int32_t at = 0; at < d.levels; ++at) {
    const std::size_t j = k + 2 * static_cast<std::size_t>(at);
    const IrNode& n = nodes[j];
    for (std::int32_t i = 0; i < n.count; ++i) {
      const IrChange& c = changes[static_cast<std::size_t>(n.first + i)];
      const auto cell = static_cast<std::int32_t>(way.ptr + c.offset);
      std::uint8_t& sum = way.added[d.IndexOf(cell)];
      sum = static_cast<std::uint8_t>(sum + c.delta);
      if (std::find(d.changed.begin(), d.changed.end(), cell) == d.changed.end())
        d.changed.push_back(cell);
    }
    way.stores = d.changed.size();
    way.ptr += n.shift;
    way.moves += n.moves + 1;
    way.close = static_cast<std::size_t>(nodes[j + 1].target);
    way.after = way.close;
    while (nodes[way.after].settled) ++way.after;  // the last node is the end
    d.ways.push_back(way);
  }
  way.close = 0;
  way.after = k + 2 * static_cast<std::size_t>(d.levels);
  d.ways.push_back(std::move(way));
  return d;
}

bool IrDescent::ByValue() const {
  for (std::size_t i = 1; i < ways.size(); ++i)
    if (ways[i].ptr != ways[0].ptr || (i + 1 < ways.size() && ways[i].after != ways[0].after))
      return false;
  return levels > 0;
}

std::size_t IrDescent::WayOf(std::uint8_t v) const {
  const std::size_t tested = IndexOf(ways[0].ptr);
  // A level's bracket finds 0 when the cell was read as the negation of what the levels added.
  for (std::size_t i = 0; i + 1 < ways.size(); ++i)
    if (static_cast<std::uint8_t>(v + ways[i].added[tested]) == 0) return i;
  return ways.size() - 1;
}

std::vector<IrSpan> ProgramIR::CheckedSpans() const {
  const std::size_t count = nodes.size();
  std::vector<IrSpan> spans(count);
  // A loop is first taken to keep what was known at its start through its passes, so that its
  // body starts with that; where the loop end finds less, the loop is taken to keep nothing,
  // and all is worked out again. Rarely more than once; after a few rounds no loop is.
  std::vector<bool> keeps(count, true);
  constexpr IrSpan kUnknown{std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max()};
  const auto meet = [](IrSpan a, IrSpan b) {
    return IrSpan{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
  };
  std::vector<IrSpan> jumpedTo(count + 1);
  std::vector<std::size_t> open;
  for (int round = 0; round < 4; ++round) {
    if (round == 3) keeps.assign(count, false);
    std::fill(jumpedTo.begin(), jumpedTo.end(), kUnknown);
    open.clear();
    bool again = false;
    IrSpan now;  // come to from the node before
    for (std::size_t k = 0; k < count; ++k) {
      const IrNode& n = nodes[k];
      if (n.kind == Kind::Gone) continue;  // inside a folded loop: given with it
      IrSpan here = meet(now, jumpedTo[k]);
      spans[k] = here;
      switch (n.kind) {
        case Kind::Block:
          here.lo = std::min(here.lo, static_cast<std::int64_t>(n.minOffset)) - n.shift;
          here.hi = std::max(here.hi, static_cast<std::int64_t>(n.maxOffset)) - n.shift;
          now = here;
          break;
        case Kind::Open: {
          const auto after = static_cast<std::size_t>(n.target);
          if (after < 1 || after > count || nodes[after - 1].kind != Kind::Close ||
              nodes[after - 1].target != static_cast<std::int32_t>(k + 1))
            return std::vector<IrSpan>(count);
          jumpedTo[after] = meet(jumpedTo[after], here);
          open.push_back(k);
          now = keeps[k] ? here : IrSpan{};
          break;
        }
        case Kind::Close: {
          if (open.empty() || static_cast<std::size_t>(n.target) != open.back() + 1)
            return std::vector<IrSpan>(count);
          const std::size_t start = open.back();
          open.pop_back();
          // The pass goes back to the body with what is known here.
          if (keeps[start] && !here.Covers(spans[start + 1].lo, spans[start + 1].hi)) {
            keeps[start] = false;
            again = true;
          }
          now = here;
          break;
        }
        case Kind::Linear:
          // Resumed inside, a counted loop still ends where its start would have.
          spans[k + 1] = spans[k + 2] = here;
          now = here;
          break;
        case Kind::Output:
          now = here;
          break;
        case Kind::Scan:
          // A scan leaves the pointer only its way from where it began, or a run resumed
          // inside it began (it leaves at the tape's edge, never wrapping): the cells checked
          // on the other side stay so.
          spans[k + 1] = spans[k + 2] = here;
          if (here.lo > 0 || here.hi < 0)
            now = IrSpan{};
          else
            now = n.shift > 0 ? IrSpan{here.lo, 0} : IrSpan{0, here.hi};
          break;
        default:
          // Input, a stop, the end: nothing is known after them, where a run leaves, and so
          // nothing is given to them either.
          spans[k] = now = IrSpan{};
          break;
      }
    }
    if (!open.empty()) return std::vector<IrSpan>(count);
    if (!again) break;
  }
  return spans;
}

void CompiledProgram::Clear() {
  // Assigned afresh, not cleared: a big program's tables give their memory back.
  *this = CompiledProgram();
}

void CompiledProgram::Compile(const MachineState& m, const StepContext& ctx,
                              const std::vector<std::int32_t>& stops) {
  Clear();
  const std::string& text = m.ProgramText;
  const auto length = static_cast<std::int64_t>(text.size());
  AssignTable(indexAt_, text.size() + 2, -1);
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
  ReserveTable(code, steps + 1);
  ReserveTable(positions, steps + 1);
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
  // A stop is no run and no bracket, so no node takes it in.
  for (const std::int32_t pos : stops)
    if (const std::int32_t i = IndexAt(pos);
        i >= 0 && code[static_cast<std::size_t>(i)].code != Code::End)
      code[static_cast<std::size_t>(i)].code = Code::Stop;
  ir = BuildProgramIR(m, *this, ctx);
  MarkNodes();
}

void CompiledProgram::MarkNodes() {
  const auto mark = [&](std::int32_t step, std::size_t k, Code kind) {
    Instr& ins = code[static_cast<std::size_t>(step)];
    ins.code = kind;
    ins.aux = static_cast<std::int32_t>(k);
  };
  const auto& nodes = ir.nodes;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const IrNode& n = nodes[k];
    const bool bracketAfter = ir.BracketAt(k + 1);
    switch (n.kind) {
      case IrNode::Kind::Block:
        // A single run alone is as quick stepped; runs that may be fatal are stepped.
        if (!n.checked && (n.steps > 1 || bracketAfter)) mark(n.step, k, Code::Block);
        break;
      case IrNode::Kind::Linear:
      case IrNode::Kind::Scan: {
        // A run stopped inside the loop resumes at its loop end with the passes left.
        const Code kind = n.kind == IrNode::Kind::Linear ? Code::Linear : Code::Scan;
        mark(n.step, k, kind);
        mark(nodes[k + 2].step, k, kind);
        break;
      }
      case IrNode::Kind::Open:
        if (n.closed) mark(n.step, k, Code::Closed);
        break;
      default:
        break;
    }
  }
}

}  // namespace tw
