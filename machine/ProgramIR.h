#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/Execution.h"
#include "machine/MachineState.h"

namespace tw {

// The free run's program of one run: one entry per step (the front end), and the IR that every
// engine runs (ProgramIR): nodes in program order, each beginning at a step (its entry there is
// the node's `step`), each with the moves it adds known where it is done. An engine enters a
// node only at its beginning (or where the node says a run may resume inside it) and leaves it
// only at a step boundary, which a node can name exactly.

// What the step of an entry does, as the interpreter dispatches on it.
enum class StepCode : std::uint8_t {
  Add,        // a run of increments or decrements that cannot be fatal
  Increment,  // a run of increments that may be fatal
  Decrement,  // a run of decrements that may be fatal
  Right,
  Left,
  LoopStart,
  LoopEnd,
  Slow,  // output and input: ExecuteStep does these
  End,
  Stop,  // a stop position; `plain` is what the step there does
  // Where a node that the interpreter may do whole begins (or resumes), its kind; `aux` is the
  // node.
  Block,
  Linear,
  Scan,
  Closed,  // a closed loop's start
};

// Offsets, run counts and a stretch's moves are bounded by the program's length, which fits
// 32 bits; the nodes stay small, for programs of millions of steps.
struct IrChange {
  std::int32_t offset;  // from the pointer where the node begins
  std::uint8_t delta;   // modulo 256
  // Only in blocks whose runs may be fatal (a value switch on), one change per run, in order:
  StepCode code;  // Add, Increment or Decrement
  // In a closed loop's effect: the cell gains `delta` per pass, or must hold `delta` on entry
  // for the effect to hold (and then ends at it).
  enum class Role : std::uint8_t { Add, Require };
  Role role = Role::Add;
  std::int32_t count = 0;        // of the run
  std::int32_t step = 0;         // its entry
  std::int32_t movesBefore = 0;  // moves of the block before it
};

struct IrNode {
  enum class Kind : std::uint8_t {
    Block,   // a straight stretch of runs, the pointer moves deferred into offsets
    Open,    // a loop start the passes of which are not known
    Close,   // its loop end
    Linear,  // a loop whose passes are known on entry: the counter at offset 0 moves by one
    Scan,    // a loop of pointer runs one way, or a walk: its cell changed by `first`, then one run
    Output,
    Exact,  // input, and whatever an engine cannot do whole: left to ExecuteStep
    Stop,   // a stop position (a breakpoint): an engine returns on arriving there
    End,
    Gone,  // folded into the node before it
  };
  Kind kind = Kind::Gone;
  std::uint8_t counterDelta = 0;  // Linear and closed Open: 1 or 255
  bool checked = false;           // Block: its changes are runs that may be fatal
  // Close: the node before it ends a loop on the cell it tests, and no loop end jumps back to
  // it, so that come to from the code before it or by a jump forward, its cell is 0: it never
  // goes back. A run that begins there may have changed the cell.
  bool settled = false;
  // Open: a loop of blocks and counted loops whose passes are known on entry and each do the
  // same, so that all of them can be done at once: `first`/`count` are its effect (the counter
  // at offset 0 not among them), `passMoves` the moves of a pass, the loop end included, and
  // the offsets the cells it touches. The nodes inside stay, for when it cannot be used.
  bool closed = false;
  std::int32_t step = 0;    // entry of the node's first step
  std::int32_t steps = 0;   // Block: its runs
  std::int32_t target = 0;  // Open: the node after its Close; Close: the node after its Open
  std::int32_t first = 0;   // in changes
  std::int32_t count = 0;
  std::int32_t minOffset = 0;  // of the cells touched and of the pointer, from where it began
  std::int32_t maxOffset = 0;
  std::int32_t shift = 0;  // Block: of the pointer; Scan: per pass
  // Linear or closed Open inside a closed loop: its passes on each of the outer loop's passes.
  std::int32_t knownPasses = -1;
  // Block or Linear: the stretch that begins here (in ProgramIR::stretches), or -1.
  std::int32_t stretch = -1;
  // Block: of its runs; Linear and Scan: per pass, the loop end included; bracket, output: 1.
  std::int32_t moves = 0;
  // Closed Open: the moves of a pass. Scan: the most moves its passes can take from one entry
  // before the next would leave the tape, so that an entry with more moves allowed than that
  // cannot reach the stop inside the loop.
  std::int64_t passMoves = 0;
};

// The plan of one pass of a stretch, for a back end that computes the pass at once rather than
// node by node: what it leaves in each cell it changes, and each counted loop's passes, as sums
// modulo 256 over the cells as they were where the stretch began. Every term comes from a
// counted loop's counter, so that the cells the sums read (`inputs`) are few; a stretch ends
// before a counted loop that would make them more than kPlanInputs.
struct IrTerm {
  std::int32_t cell;    // from the pointer where the stretch begins
  std::uint8_t factor;  // never 0
};
struct IrValue {
  std::uint8_t constant = 0;
  std::int32_t firstTerm = 0;  // in ProgramIR::terms
  std::int32_t termCount = 0;
};
struct IrWrite {
  std::int32_t cell;
  std::int32_t value;  // in ProgramIR::values
  // The value is added to what the cell holds (a sum that does not read the cell), rather than
  // stored.
  bool add = false;
};
// A counted loop's passes, 0 to 255, each taking the loop's moves a pass.
struct IrPasses {
  std::int32_t node;
  std::int32_t value;
};
// A counted loop that only clears a cell the stretch found as it was: its passes are the cell's
// value, read for the loop's moves alone, so that the cell needs no register.
struct IrClear {
  std::int32_t node;
  std::int32_t cell;
};
struct IrPlan {
  // Each value once (in ProgramIR::values); the writes and passes name them.
  std::int32_t firstValue = 0;
  std::int32_t valueCount = 0;
  std::int32_t firstInput = 0;  // in ProgramIR::inputs, in the order first read
  std::int32_t inputCount = 0;
  std::int32_t firstWrite = 0;  // at most one per cell
  std::int32_t writeCount = 0;
  std::int32_t firstPasses = 0;  // in program order
  std::int32_t passesCount = 0;
  std::int32_t firstClear = 0;  // in StretchPlans::clears; not among the passes or inputs
  std::int32_t clearCount = 0;
  // The value the loop bracket after the stretch tests, a cell the stretch stores; -1 when
  // that cell is not written (or no bracket follows).
  std::int32_t tested = -1;
};
inline constexpr std::size_t kPlanInputs = 6;

// The plans of a program's stretches, in the order of ProgramIR::stretches.
struct StretchPlans {
  struct OfStretch {
    IrPlan plan;
    // Of a shifting loop's passes after its first: with the zeros known.
    IrPlan afterFirst;
    // Of the zeros, those that the pass after stores to whatever it finds (in `deferred`, as
    // zeros are): a pass followed by another need not store their 0, and the loop stores it
    // when its passes stop.
    std::int32_t firstDeferred = 0;
    std::int32_t deferredCount = 0;
    // Of a shifting loop's passes (`afterFirst` when it has zeros): the inputs, by their place
    // among the plan's, that a pass stores as it read them where the next pass reads them (in
    // `kept`): a pass after another finds them as the one before read them.
    std::int32_t firstKept = 0;
    std::int32_t keptCount = 0;
  };
  std::vector<OfStretch> stretches;
  std::vector<IrTerm> terms;
  std::vector<IrValue> values;
  std::vector<std::int32_t> inputs;
  std::vector<IrWrite> writes;
  std::vector<IrPasses> passes;
  std::vector<IrClear> clears;
  std::vector<std::int32_t> deferred;
  std::vector<std::int32_t> kept;
};

// Two or more blocks and counted loops in a row (or a counted loop alone), so that the tape,
// the watches and the moves can be checked once for all of them.
struct IrStretch {
  std::int32_t end = 0;  // the node after its last one
  // Known on entry: each counted loop's start, not its passes; the loop bracket after the
  // stretch included.
  std::int32_t moves = 0;
  // The most it can take: `moves` and each counted loop's passes at their most (255).
  std::int64_t most = 0;
  std::int32_t minOffset = 0;  // the span of its cells and pointer
  std::int32_t maxOffset = 0;
  std::int32_t shift = 0;  // of the pointer
  // The stretch is the whole body of a loop and moves the pointer: the passes from one entry
  // are bounded by how far the pointer may go, and so are their moves; `zeros` are the cells
  // (from the pointer where a pass begins, in ProgramIR::zeros) that the pass before left 0
  // whatever it found.
  bool shiftingLoop = false;
  std::int32_t firstZero = 0;
  std::int32_t zeroCount = 0;
  // The stretch is the whole body of a loop, keeps the pointer, and changes the cell the loop
  // tests by `counterDelta` (1 or 255) a pass and in no other way: the passes are known on
  // entry, however the rest of the pass goes.
  bool countedLoop = false;
  std::uint8_t counterDelta = 0;
};

// Blocks each followed by the start of a loop, one inside the next, as the digit loops
// `[->+<[->+<[...`: a run that goes in takes each block's moves and its bracket's until a
// bracket finds 0, and never goes back inside them, so that the tape and the moves can be
// checked once for every level it may reach, and the few cells they change and test held
// where they are quick to reach. Level i is the block at node k + 2i.
struct IrDescent {
  std::int32_t levels = 0;     // 0 where no descent of two levels or more begins
  std::int64_t moves = 0;      // of every level, its bracket included
  std::int32_t minOffset = 0;  // the span of their cells and pointer, from where the first begins
  std::int32_t maxOffset = 0;
  // The cells the levels change or test, from where the first begins, in the order first met.
  std::vector<std::int32_t> cells;
  // The cells the levels change, in the order first changed.
  std::vector<std::int32_t> changed;
  // Way i leaves after level i, whose bracket found its cell 0; way `levels` goes on past the
  // last level, into its loop's body.
  struct Way {
    std::size_t stores = 0;           // the first cells of `changed` that the levels changed
    std::vector<std::uint8_t> added;  // to each of `cells` by the levels down to this one
    std::int64_t ptr = 0;             // where the pointer is, from where the first level begins
    std::int64_t moves = 0;           // of those levels, brackets included
    // Where the level's bracket sends the run when it finds 0, the node after the level's loop
    // (0 for the last way).
    std::size_t close = 0;
    // The first node from `close` that is not a settled loop end; for the last way, the node
    // past the last level.
    std::size_t after = 0;
  };
  std::vector<Way> ways;

  // The place of `cell` among `cells`.
  std::size_t IndexOf(std::int64_t cell) const {
    return static_cast<std::size_t>(std::find(cells.begin(), cells.end(), cell) - cells.begin());
  }

  // Whether every level tests the same cell and every way but the last goes on at the same
  // node: the way a run takes then depends only on that cell's value on entry.
  bool ByValue() const;
  // For ByValue: the way a run takes when the tested cell is `v` on entry.
  std::size_t WayOf(std::uint8_t v) const;
};

// Cells from the pointer, `lo` to `hi` (lo <= 0 <= hi).
struct IrSpan {
  std::int64_t lo = 0;
  std::int64_t hi = 0;

  bool Covers(std::int64_t from, std::int64_t to) const { return lo <= from && to <= hi; }
};

struct ProgramIR {
  std::vector<IrNode> nodes;
  std::vector<IrChange> changes;
  std::vector<IrStretch> stretches;
  std::vector<std::int32_t> zeros;

  // Whether node k is a loop start or end (false past the last node).
  bool BracketAt(std::size_t k) const {
    return k < nodes.size() &&
           (nodes[k].kind == IrNode::Kind::Open || nodes[k].kind == IrNode::Kind::Close);
  }

  // The plans of the stretches' passes, made for the back end that computes them at once (only
  // the native code does: a big program that is only interpreted never holds them).
  StretchPlans Plans() const;

  // The descent that begins at node k: at its first block, and at each of its levels that a
  // loop end may jump back to (the others are come to only from the level before). A descent
  // ends before a level that would make it longer than kDescentLevels or reach more than
  // kDescentCells cells, so that encoding each one again costs at most that many times the
  // size of its nodes.
  IrDescent DescentAt(std::size_t k) const;
  static constexpr std::int32_t kDescentLevels = 16;
  static constexpr std::size_t kDescentCells = 8;

  // For each node, the cells around the pointer that are on the tape whenever a run comes to
  // the node from the node before it or by a jump: nodes on the way checked them, and the
  // pointer has moved by known amounts since. Not so where a run begins (it may begin anywhere,
  // and the pointer may have wrapped in steps done one by one): an engine that leaves out a
  // node's check on the strength of this checks there the cells given for that node. A node
  // inside a counted loop, where a run may resume, gets its loop's. The pointer's cell alone for
  // a node after which nothing is known (a scan, input, a stop, the end), and everywhere when
  // the brackets do not pair as nodes.
  std::vector<IrSpan> CheckedSpans() const;

  // Calls `visit(j, ptr)` for each node j of the stretch that begins at node `first`, in order,
  // with the pointer's offset where that node begins (from where the stretch begins); returns
  // the offset where the stretch ends.
  template <class Visit>
  std::int64_t ForEachMember(std::size_t first, Visit&& visit) const {
    const auto end =
        static_cast<std::size_t>(stretches[static_cast<std::size_t>(nodes[first].stretch)].end);
    std::int64_t ptr = 0;
    for (std::size_t j = first; j < end;) {
      const IrNode& n = nodes[j];
      visit(j, ptr);
      if (n.kind == IrNode::Kind::Block) {
        ptr += n.shift;
        j += 1;
      } else {
        j += 3;  // a counted loop: its body and loop end are gone
      }
    }
    return ptr;
  }
};

class CompiledProgram {
 public:
  using Code = StepCode;

  // From the prepared state of a run (ProgramText, JumpTable, RunLengths) and its settings:
  // the steps, then the IR and its passes (folded loops, scans, closed loops, stretches).
  // `stops`: 1-based positions where the free run returns before executing the step that
  // begins there; positions where no step begins are never arrived at and are ignored. A stop
  // is a node of its own that no other node takes in.
  void Compile(const MachineState& m, const StepContext& ctx,
               const std::vector<std::int32_t>& stops = {});
  void Clear();

  // The entry of the step that begins at a 1-based position; the end entry for the position
  // just past the end; -1 where no step begins.
  std::int32_t IndexAt(std::int64_t pos) const {
    if (pos < 1 || pos >= static_cast<std::int64_t>(indexAt_.size())) return -1;
    return indexAt_[static_cast<std::size_t>(pos)];
  }

  struct Instr {
    Code code;
    Code plain;          // what the step does when its node cannot be done whole this time
    std::uint8_t delta;  // Add: the change of the cell modulo 256
    std::int32_t count;  // moves of the step
    std::int32_t jump;   // brackets: the entry a jump lands on, the one after the partner
    std::int32_t aux;    // a node's code: the node in `ir`
  };

  std::vector<Instr> code;
  std::vector<std::int32_t> positions;  // of each entry; the end entry holds length + 1
  ProgramIR ir;

 private:
  // Gives the entries where a node that the interpreter does whole begins its node's code.
  void MarkNodes();

  std::vector<std::int32_t> indexAt_;
};

}  // namespace tw
