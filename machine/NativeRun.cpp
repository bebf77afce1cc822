#include "machine/NativeRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "machine/ProgramIR.h"

#if defined(__x86_64__) && defined(TW_HAVE_ASMJIT)
#include <asmjit/x86.h>
#define TW_NATIVE 1
#endif

namespace tw {

namespace {

constexpr std::size_t kOutputCapacity = 4096;

// What the native code reads and writes back; its layout is known to the emitter.
struct Frame {
  std::uint8_t* tape;
  std::int64_t p;
  std::int64_t remaining;  // moves still allowed before the stop, always above 0 inside
  std::uint64_t outLength;
  std::int64_t* counts;  // when counting: per node, its executions and its loop's passes
  std::uint8_t out[kOutputCapacity];
};

// Why the native code returned, in the low bits of its result; the step is above them.
enum Reason : std::uint64_t { kExact = 0, kResume = 1, kEnd = 2, kStop = 3 };

using NativeFn = std::uint64_t (*)(Frame*, const void* entry);

// One form of a program's native code: the function, and per step of the CompiledProgram where
// a run that begins there enters (null where none begins) with the cells the code from there
// takes as on the tape.
struct NativeEntry {
  const void* code = nullptr;
  IrSpan checked;
};
// A row of a descent's table for one of its ways out: what the way adds to each of the cells
// the descent changes, and its moves.
struct alignas(16) DescentRow {
  std::uint8_t added[ProgramIR::kDescentCells];
  std::int64_t moves;
};
static_assert(sizeof(DescentRow) == 16);

struct NativeCode {
  NativeFn fn = nullptr;
  std::vector<NativeEntry> entries;
  // Per descent that looks its way up: kValueRows rows of the way each value of the tested cell
  // takes, a byte each, then a row per way.
  std::vector<std::vector<DescentRow>> descentTables;
};
constexpr std::size_t kValueRows = 256 / sizeof(DescentRow);

#ifdef TW_NATIVE

using namespace asmjit;
using Kind = IrNode::Kind;
using Code = CompiledProgram::Code;

class FlagErrors final : public ErrorHandler {
 public:
  void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
  bool failed = false;
};

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Registers: the tape's base, the pointer as a cell number, the counters, the moves still
// allowed, the frame.
const x86::Gp kTape = x86::rbx;
const x86::Gp kPtr = x86::r12;
const x86::Gp kCounts = x86::r13;
const x86::Gp kLeft = x86::r14;
const x86::Gp kFrame = x86::r15;

class Emitter {
 public:
  // `checked`: ProgramIR::CheckedSpans, whose cells a run that begins at a node has checked.
  Emitter(x86::Assembler& a, const ProgramIR& ir, const StretchPlans& plans,
          const std::vector<IrSpan>& checked, const StepContext& ctx,
          const std::vector<std::int32_t>& watched, bool counting,
          std::vector<std::vector<DescentRow>>& tables)
      : a_(a),
        ir_(ir),
        plans_(plans),
        checked_(checked),
        memSize_(ctx.memSize),
        watched_(watched),
        counting_(counting),
        tables_(tables) {}

  // Emits the function; Offset(k) is then where node k begins, and Enterable() tells which
  // nodes the run may begin at. False when a jump was left without its mark bound, which the
  // assembler's labels used to refuse: the run then interprets rather than jump astray.
  bool Emit() {
    // Node k's mark is k.
    // Reserved at about what programs use (a mark for each node and for each of its one or two
    // ways out), so that they grow at most once.
    marks_.reserve(4 * ir_.nodes.size() + 16);
    exits_.reserve(2 * ir_.nodes.size() + 16);
    marks_.assign(ir_.nodes.size(), MarkState{});
    enterable_.assign(ir_.nodes.size(), false);
    reentry_.assign(ir_.nodes.size(), false);
    closedEntry_.assign(ir_.nodes.size(), Mark{-1});
    entry_.assign(ir_.nodes.size(), Mark{-1});
    withCell_.assign(ir_.nodes.size(), Mark{-1});
    nonZero_.assign(ir_.nodes.size(), Mark{-1});
    for (std::size_t k = 0; k < ir_.nodes.size(); ++k) {
      if (TakesCellInAl(k)) withCell_[k] = NewMark();
      if (ir_.nodes[k].kind == Kind::Scan) nonZero_[k] = NewMark();
    }
    for (std::size_t k = 0; k < ir_.nodes.size(); ++k)
      if (ir_.nodes[k].closed) closedEntry_[k] = NewMark();
    epilogue_ = NewMark();
    // Entry: (Frame*, code address to start at).
    for (const auto& r : kSaved) a_.push(r);
    a_.sub(x86::rsp, 8);  // keeps calls aligned
    a_.mov(kFrame, x86::rdi);
    a_.mov(kTape, x86::qword_ptr(x86::rdi, offsetof(Frame, tape)));
    a_.mov(kPtr, x86::qword_ptr(x86::rdi, offsetof(Frame, p)));
    a_.mov(kLeft, x86::qword_ptr(x86::rdi, offsetof(Frame, remaining)));
    if (counting_) a_.mov(kCounts, x86::qword_ptr(x86::rdi, offsetof(Frame, counts)));
    a_.jmp(x86::rsi);
    std::size_t stretchEnd = 0;
    for (std::size_t k = 0; k < ir_.nodes.size(); ++k) {
      // A folded loop binds its body's and loop end's marks where a run resumes inside it.
      if (Placed(k)) continue;
      const IrNode& n = ir_.nodes[k];
      if ((n.kind == Kind::Open || n.kind == Kind::Close) && !n.closed && !n.settled && k > 0 &&
          (ir_.nodes[k - 1].kind == Kind::Block || k == stretchEnd)) {
        // The code before tests the bracket: its own code serves only runs that begin there.
        Later(k, [this, k] {
          PlaceNode(k);
          EmitNode(ir_.nodes[k], k);
          Jump(Node(k + 1));
        });
        continue;
      }
      PlaceNode(k);
      if (ir_.nodes[k].settled) {
        EmitSettledClose(k);
        continue;
      }
      if (ir_.nodes[k].stretch < 0) {
        EmitNode(ir_.nodes[k], k);
        continue;
      }
      const Mark from = NewMark();
      const bool loop = StretchAt(k).shiftingLoop || StretchAt(k).countedLoop;
      if (StretchAt(k).shiftingLoop)
        EmitShiftingLoop(k, from);
      else if (StretchAt(k).countedLoop)
        EmitCountedLoop(k, from);
      else
        EmitStretch(k, from);  // falling back to its nodes one by one where it cannot
      Later(k, [this, k, from, loop] { EmitApart(k, from, loop); });
      stretchEnd = static_cast<std::size_t>(StretchAt(k).end);
      k = stretchEnd - 1;
    }
    // Each may add more.
    for (std::size_t i = 0; i < later_.size(); ++i) {
      const auto [k, emit] = std::move(later_[i]);
      pieces_.emplace_back(static_cast<std::int32_t>(a_.offset()), k);
      testedInAl_ = false;
      emit();
    }
    Bind(epilogue_);
    a_.mov(x86::qword_ptr(kFrame, offsetof(Frame, p)), kPtr);
    a_.mov(x86::qword_ptr(kFrame, offsetof(Frame, remaining)), kLeft);
    a_.add(x86::rsp, 8);
    for (auto r = std::rbegin(kSaved); r != std::rend(kSaved); ++r) a_.pop(*r);
    a_.ret();
    EmitSettledEntries();
    EmitExits();
    return std::none_of(marks_.begin(), marks_.end(),
                        [](const MarkState& s) { return s.lastJump >= 0; });
  }

  std::int32_t Offset(std::size_t k) const { return marks_[k].offset; }
  // Where a run that begins at node k enters: Offset(k), but for a loop end that never goes
  // back, whose own code lies apart.
  std::int32_t EntryOffset(std::size_t k) const {
    return entry_[k].id >= 0 ? marks_[static_cast<std::size_t>(entry_[k].id)].offset : Offset(k);
  }
  std::int32_t EpilogueOffset() const {
    return marks_[static_cast<std::size_t>(epilogue_.id)].offset;
  }
  const std::vector<bool>& Enterable() const { return enterable_; }
  // Where code of a node left for later begins, and the node.
  const std::vector<std::pair<std::int32_t, std::size_t>>& Pieces() const { return pieces_; }

 private:
  static constexpr x86::Gp kSaved[] = {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15};

  // A block alone whose run on its first cell can start from that cell's value in al: the
  // bracket test before it often leaves it there, and reading it back from memory right after
  // its store would wait for the store. Its code loads al itself first, for the other ways in.
  bool TakesCellInAl(std::size_t k) const {
    const IrNode& n = ir_.nodes[k];
    if (n.kind != Kind::Block || n.checked || n.stretch >= 0 || !FitsInt32(n.moves + 1))
      return false;
    const IrChange* changes = ir_.changes.data() + n.first;
    bool first = false;
    bool other = false;  // a change of the cell the bracket after it tests, in al too
    for (std::int32_t i = 0; i < n.count; ++i) {
      if (changes[i].offset == 0) first = true;
      if (changes[i].offset == n.shift && n.shift != 0) other = true;
    }
    return first && !other;
  }

  // The test of a loop bracket's cell, which the block before may have left in al.
  void TestBracketCell(std::int64_t offset = 0) {
    if (std::exchange(testedInAl_, false))
      a_.test(x86::al, x86::al);
    else
      a_.cmp(Cell(offset), 0);
  }

  // Node k's counters: its executions (slot 0) and, for a folded loop, its passes (slot 1).
  x86::Mem Counter(std::size_t k, int slot) const {
    return x86::qword_ptr(kCounts, static_cast<std::int32_t>((2 * k + slot) * 8));
  }
  // Counts a whole execution of node k: only once nothing can make it leave before its end.
  void CountNode(std::size_t k) {
    if (counting_) a_.inc(Counter(k, 0));
  }

  x86::Mem Cell(std::int64_t offset) const { return Cells(offset, 1); }
  // `bytes` cells from `offset` at once.
  x86::Mem Cells(std::int64_t offset, std::uint32_t bytes) const {
    return x86::ptr(kTape, kPtr, 0, static_cast<std::int32_t>(offset), bytes);
  }

  // Adds `value` to `reg`, through `scratch` when it does not fit an instruction.
  void AddImm(const x86::Gp& reg, std::int64_t value, const x86::Gp& scratch = x86::rax) {
    if (value == 0) return;
    if (FitsInt32(value)) {
      a_.add(reg, value);
    } else {
      a_.mov(scratch, value);
      a_.add(reg, scratch);
    }
  }

  // A place in the code that jumps go to: node k's is k. Marks are ours rather than the
  // assembler's labels: a program has tens of thousands of them (most of them ways out that are
  // never taken), and a label each with its links would cost more memory than the code itself;
  // compiling a big program was mostly page faults. A jump to a mark not bound yet holds the
  // previous such jump in its displacement until Bind patches the chain.
  struct Mark {
    std::int32_t id;
  };
  struct MarkState {
    std::int32_t offset = -1;    // where it is bound
    std::int32_t lastJump = -1;  // the displacement of the last jump waiting for it
  };
  Mark NewMark() {
    marks_.emplace_back();
    return Mark{static_cast<std::int32_t>(marks_.size() - 1)};
  }
  static Mark Node(std::size_t k) { return Mark{static_cast<std::int32_t>(k)}; }
  bool IsBound(Mark m) const { return marks_[static_cast<std::size_t>(m.id)].offset >= 0; }
  void Bind(Mark m) {
    MarkState& s = marks_[static_cast<std::size_t>(m.id)];
    if (static_cast<std::int32_t>(a_.offset()) == trailingJump_.end) {
      // Nothing came after a jump to here: it is dropped and its code falls through.
      if (trailingJump_.mark == m.id) {
        std::int32_t previous;
        std::memcpy(&previous, a_.bufferData() + trailingJump_.end - 4, 4);
        s.lastJump = previous;
        a_.setOffset(static_cast<std::size_t>(trailingJump_.start));
        if (!pieces_.empty() && pieces_.back().first == trailingJump_.end)
          pieces_.back().first = trailingJump_.start;
      }
      trailingJump_.end = -1;
    }
    s.offset = static_cast<std::int32_t>(a_.offset());
    std::uint8_t* code = a_.bufferData();
    for (std::int32_t at = std::exchange(s.lastJump, -1); at >= 0;) {
      std::int32_t previous;
      std::memcpy(&previous, code + at, 4);
      const std::int32_t displacement = s.offset - (at + 4);
      std::memcpy(code + at, &displacement, 4);
      at = previous;
    }
  }

  // Jumps to `to` when `cc` holds; always with kAlways.
  static constexpr auto kAlways = static_cast<x86::CondCode>(0xFF);
  void Jump(x86::CondCode cc, Mark to) {
    MarkState& s = marks_[static_cast<std::size_t>(to.id)];
    std::uint8_t bytes[6];
    std::size_t length = 0;
    if (s.offset >= 0) {
      // Back: the short form when it reaches.
      const std::int64_t shortDisplacement = s.offset - static_cast<std::int64_t>(a_.offset()) - 2;
      if (shortDisplacement >= -128) {
        bytes[0] =
            cc == kAlways ? 0xEB : static_cast<std::uint8_t>(0x70 | static_cast<unsigned>(cc));
        bytes[1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(shortDisplacement));
        a_.embed(bytes, 2);
        return;
      }
    }
    if (cc == kAlways) {
      bytes[length++] = 0xE9;
    } else {
      bytes[length++] = 0x0F;
      bytes[length++] = static_cast<std::uint8_t>(0x80 | static_cast<unsigned>(cc));
    }
    const auto end = static_cast<std::int32_t>(a_.offset() + length + 4);
    const std::int32_t field = s.offset >= 0 ? s.offset - end : s.lastJump;
    std::memcpy(bytes + length, &field, 4);
    const auto start = static_cast<std::int32_t>(a_.offset());
    a_.embed(bytes, length + 4);
    if (s.offset < 0) {
      s.lastJump = end - 4;
      if (cc == kAlways) trailingJump_ = {to.id, start, end};
    }
  }
  void Jump(Mark to) { Jump(kAlways, to); }

  // The way out at a step boundary: `addBack` moves taken off too early, the pointer `ptr` cells
  // away from the register's. Only ways out made recently are shared.
  Mark Exit(std::int32_t step, std::int64_t addBack = 0, std::int64_t ptr = 0,
            Reason reason = kExact) {
    const std::size_t hash =
        (static_cast<std::size_t>(step) * 0x9E3779B1u ^ static_cast<std::size_t>(addBack) * 31u ^
         static_cast<std::size_t>(ptr) * 7u ^ reason) %
        recentExits_.size();
    std::int32_t& recent = recentExits_[hash];
    if (recent >= 0) {
      const ExitStub& e = exits_[static_cast<std::size_t>(recent)];
      if (e.step == step && e.addBack == addBack && e.ptr == ptr && e.reason == reason)
        return e.mark;
    }
    recent = static_cast<std::int32_t>(exits_.size());
    exits_.push_back({NewMark(), step, reason, addBack, ptr});
    return exits_.back().mark;
  }

  // The stubs of the ways out.
  void EmitExits() {
    for (const ExitStub& e : exits_) {
      Bind(e.mark);
      AddImm(kLeft, e.addBack);
      AddImm(kPtr, e.ptr);
      a_.mov(x86::rax, (static_cast<std::uint64_t>(e.step) << 2) | e.reason);
      Jump(epilogue_);
    }
  }

  // Takes the moves of what follows off the allowance, or leaves before `step` if that would
  // use it up.
  void TakeMoves(std::int64_t moves, std::int32_t step) {
    if (FitsInt32(moves)) {
      a_.sub(kLeft, moves);
    } else {
      a_.mov(x86::rax, moves);
      a_.sub(kLeft, x86::rax);
    }
    Jump(x86::CondCode::kLE, Exit(step, moves));
  }

  // Leaves before `step` (or goes to `fail`) unless every cell from offset `min` to `max` lies
  // on the tape. Uses rdx alone.
  void GuardTape(std::int64_t min, std::int64_t max, std::int32_t step) {
    GuardTape(min, max, Exit(step));
  }
  void GuardTape(std::int64_t min, std::int64_t max, Mark fail) {
    if (min == 0 && max == 0) return;
    if (max - min > memSize_) {
      Jump(fail);
      return;
    }
    if (min == 0) {
      a_.cmp(kPtr, memSize_ - max);
      Jump(x86::CondCode::kA, fail);
    } else if (max == 0) {
      a_.cmp(kPtr, -min);
      Jump(x86::CondCode::kL, fail);
    } else {
      a_.lea(x86::rdx, x86::ptr(kPtr, static_cast<std::int32_t>(min)));
      a_.cmp(x86::rdx, memSize_ - (max - min));
      Jump(x86::CondCode::kA, fail);
    }
  }

  // Whether the cells from offset `min` to `max` are known to be on the tape when node k is come
  // to in the code (a run that begins there has checked them).
  bool Checked(std::size_t k, std::int64_t min, std::int64_t max) const {
    return checked_[k].Covers(min, max);
  }

  // Leaves before `step` (or goes to `fail`) when a watched cell lies from offset `min` to
  // `max`: the steps that may write it are ExecuteStep's, with the watches compared after each.
  // Uses rdx alone.
  void GuardWatches(std::int64_t min, std::int64_t max, std::int32_t step) {
    GuardWatches(min, max, Exit(step));
  }
  void GuardWatches(std::int64_t min, std::int64_t max, Mark fail) {
    if (max - min > memSize_) return;  // GuardTape leaves always
    for (const std::int32_t cell : watched_) {
      // cell - (p + min), unsigned, is at most max - min exactly when the cell is in the span.
      a_.mov(x86::rdx, static_cast<std::int64_t>(cell) - min);
      a_.sub(x86::rdx, kPtr);
      a_.cmp(x86::rdx, static_cast<std::int32_t>(max - min));
      Jump(x86::CondCode::kBE, fail);
    }
  }

  void EmitNode(const IrNode& n, std::size_t k) {
    const IrChange* changes = ir_.changes.data() + n.first;
    switch (n.kind) {
      case Kind::Gone:
        break;
      case Kind::Block: {
        // A loop bracket right after the block is tested here, its move taken with the block's;
        // the bracket's own code stays only for runs that begin on it.
        const bool bracket = ir_.BracketAt(k + 1);
        const bool cellInAl = withCell_[k].id >= 0;
        const IrDescent d = ir_.DescentAt(k);
        // A descent reads its cells itself: al is loaded only on the way to the block's own
        // code, which few runs take.
        if (cellInAl) {
          if (d.levels == 0) a_.movzx(x86::eax, Cell(0));
          Bind(withCell_[k]);
        }
        if (d.levels > 0) {
          const Mark plain = NewMark();
          if (!counting_ && d.ByValue()) {
            const Mark tested = NewMark();
            EmitDescentByValue(k, d, tested);
            Later(k, [this, k, d, tested, plain] {
              Bind(tested);
              EmitDescent(k, d, plain);
            });
          } else {
            EmitDescent(k, d, plain);
          }
          Bind(plain);
          if (cellInAl) a_.movzx(x86::eax, Cell(0));
        }
        const std::int64_t ahead = n.moves + (bracket ? 1 : 0);
        if (!Checked(k, n.minOffset, n.maxOffset)) GuardTape(n.minOffset, n.maxOffset, n.step);
        // Even a block that leaves every cell as it found it may pass a watched value between
        // its runs.
        GuardWatches(n.minOffset, n.maxOffset, n.step);
        TakeMoves(ahead, n.step);
        // The cell that the bracket after the block tests is changed in al and tested there,
        // not read back from memory right after its store.
        std::int32_t held = -1;
        if (bracket)
          for (std::int32_t i = 0; i < n.count; ++i)
            if (changes[i].offset == n.shift) held = i;
        for (std::int32_t i = 0; i < n.count; ++i) {
          const IrChange& c = changes[i];
          if (n.checked && c.code != Code::Add) {
            // Passing 255 or 0 is fatal: ExecuteStep does that run.
            const Mark fatal = Exit(c.step, ahead - c.movesBefore, c.offset);
            if (c.count > 255) {
              Jump(fatal);
            } else if (c.code == Code::Increment) {
              a_.cmp(Cell(c.offset), 255 - c.count);
              Jump(x86::CondCode::kA, fatal);
            } else {
              a_.cmp(Cell(c.offset), c.count);
              Jump(x86::CondCode::kB, fatal);
            }
          }
          if (cellInAl && c.offset == 0) {
            a_.add(x86::al, c.delta);
            a_.mov(Cell(0), x86::al);
          } else if (i == held) {
            a_.movzx(x86::eax, Cell(c.offset));
            a_.add(x86::al, c.delta);
            a_.mov(Cell(c.offset), x86::al);
          } else {
            a_.add(Cell(c.offset), c.delta);
          }
        }
        testedInAl_ = held >= 0;
        AddImm(kPtr, n.shift);
        CountNode(k);
        if (bracket) {
          const IrNode& b = ir_.nodes[k + 1];
          const bool inAl = testedInAl_;
          TestBracketCell();
          if (b.kind == Kind::Open) {
            Jump(x86::CondCode::kE, Into(static_cast<std::size_t>(b.target), inAl));
            Jump(b.closed ? closedEntry_[k + 1] : IntoNonZero(k + 2, inAl));
          } else {
            Jump(x86::CondCode::kNE, LoopBack(b, inAl));
            Jump(Into(k + 2, inAl));
          }
        }
        break;
      }
      case Kind::Open:
      case Kind::Close:
        TakeMoves(1, n.step);
        CountNode(k);
        a_.cmp(Cell(0), 0);
        if (n.kind == Kind::Open && !n.closed && nonZero_[k + 1].id >= 0) {
          Jump(x86::CondCode::kNE, nonZero_[k + 1]);
          Jump(Node(static_cast<std::size_t>(n.target)));
        } else if (n.kind == Kind::Open) {
          Jump(x86::CondCode::kE, Node(static_cast<std::size_t>(n.target)));
        } else {
          Jump(x86::CondCode::kNE, LoopBack(n));
        }
        if (n.closed) EmitClosed(n, k, changes);
        break;
      case Kind::Linear:
        EmitLinear(n, k, changes);
        break;
      case Kind::Scan:
        EmitScan(n, k);
        break;
      case Kind::Output: {
        TakeMoves(1, n.step);
        CountNode(k);
        a_.movzx(x86::eax, Cell(0));
        a_.mov(x86::rcx, x86::qword_ptr(kFrame, offsetof(Frame, outLength)));
        a_.mov(x86::byte_ptr(kFrame, x86::rcx, 0, offsetof(Frame, out)), x86::al);
        a_.inc(x86::rcx);
        a_.mov(x86::qword_ptr(kFrame, offsetof(Frame, outLength)), x86::rcx);
        a_.cmp(x86::rcx, kOutputCapacity);
        Jump(x86::CondCode::kAE, Exit(n.step + 1, 0, 0, kResume));
        break;
      }
      case Kind::Exact:
        Jump(Exit(n.step));
        break;
      case Kind::Stop:
        Jump(Exit(n.step, 0, 0, kStop));
        break;
      case Kind::End:
        Jump(Exit(n.step, 0, 0, kEnd));
        break;
    }
  }

  // The registers of a descent's cells.
  static constexpr x86::Gp kDescentRegisters[] = {x86::rcx, x86::rsi, x86::rdi, x86::r8,
                                                  x86::r9,  x86::r10, x86::r11, x86::rbp};
  static_assert(std::size(kDescentRegisters) >= ProgramIR::kDescentCells);

  // The descent from block k, checked once for every level it may reach: its cells are loaded
  // into registers, and each level's test compares its cell as read with what the levels above
  // must have added to make it 0, so that no test waits for the one before. Each way out adds
  // to the cells changed so far what the levels it went through added, stores them and takes
  // those levels' moves. Where the check fails, the run goes on at `plain`, the block's own
  // code.
  void EmitDescent(std::size_t k, const IrDescent& d, Mark plain) {
    if (!Checked(k, d.minOffset, d.maxOffset)) GuardTape(d.minOffset, d.maxOffset, plain);
    GuardWatches(d.minOffset, d.maxOffset, plain);
    a_.cmp(kLeft, d.moves);
    Jump(x86::CondCode::kLE, plain);
    const auto reg = [&](std::int64_t cell) { return kDescentRegisters[d.IndexOf(cell)]; };
    for (std::size_t i = 0; i < d.cells.size(); ++i)
      a_.movzx(kDescentRegisters[i].r32(), Cell(d.cells[i]));
    std::vector<Mark> outs;
    for (std::int32_t level = 0; level < d.levels; ++level) {
      const IrDescent::Way& way = d.ways[static_cast<std::size_t>(level)];
      CountNode(k + 2 * static_cast<std::size_t>(level));
      // The cell is 0 when it was read as the negation of what the levels added.
      const x86::Gp tested = reg(way.ptr).r8();
      if (const std::uint8_t sum = way.added[d.IndexOf(way.ptr)]; sum == 0)
        a_.test(tested, tested);
      else
        a_.cmp(tested, static_cast<std::int8_t>(static_cast<std::uint8_t>(-sum)));
      outs.push_back(NewMark());
      Jump(x86::CondCode::kE, outs.back());
    }
    // Past the last level first, as the tests fall through to it.
    for (std::size_t i = 0; i < d.ways.size(); ++i) {
      const std::size_t w = i == 0 ? d.ways.size() - 1 : i - 1;
      const IrDescent::Way& way = d.ways[w];
      const bool last = i == 0;
      if (!last) Bind(outs[w]);
      for (std::size_t c = 0; c < way.stores; ++c) {
        const x86::Gp cell = reg(d.changed[c]).r8();
        if (const std::uint8_t sum = way.added[d.IndexOf(d.changed[c])]; sum != 0)
          a_.add(cell, static_cast<std::int8_t>(sum));
        a_.mov(Cell(d.changed[c]), cell);
      }
      // Past the last level al holds the cell the pointer is on, as a jump from a block leaves
      // it.
      if (last) a_.movzx(x86::eax, reg(way.ptr).r8());
      AddImm(kPtr, way.ptr);
      if (last) {
        a_.sub(kLeft, way.moves);
        Jump(Into(way.after, true));
        continue;
      }
      // The loop ends that never go back (as the digits' `]]]]`) passed on the way: should
      // their moves not fit, the run leaves at the first of them.
      const std::size_t after = counting_ ? way.close : way.after;
      const auto closes = static_cast<std::int64_t>(after - way.close);
      a_.sub(kLeft, way.moves + closes);
      if (closes > 0) Jump(x86::CondCode::kLE, Exit(ir_.nodes[way.close].step, closes));
      Jump(Node(after));
    }
  }

  // A descent whose way out depends only on the value its levels test: past the first level,
  // the way looked up from that value and what it adds taken from its row (0 to the cells it
  // does not change), so that no branch waits on the value but the first level's and the one
  // between the ways that go on at the same node and the last. Where the tape, the watches or the
  // moves left do not allow every way, the levels are tested one by one at `tested`.
  void EmitDescentByValue(std::size_t k, const IrDescent& d, Mark tested) {
    std::vector<DescentRow> table(kValueRows + d.ways.size(), DescentRow{});
    auto* wayOf = reinterpret_cast<std::uint8_t*>(table.data());
    for (int v = 0; v < 256; ++v)
      wayOf[v] = static_cast<std::uint8_t>(d.WayOf(static_cast<std::uint8_t>(v)));
    std::int64_t most = 0;
    for (std::size_t w = 0; w < d.ways.size(); ++w) {
      const IrDescent::Way& way = d.ways[w];
      DescentRow& row = table[kValueRows + w];
      for (std::size_t c = 0; c < d.changed.size(); ++c)
        row.added[c] = way.added[d.IndexOf(d.changed[c])];
      // With the loop ends that never go back passed on the way.
      row.moves = way.moves;
      if (w + 1 < d.ways.size()) row.moves += static_cast<std::int64_t>(way.after - way.close);
      most = std::max(most, row.moves);
    }
    if (!Checked(k, d.minOffset, d.maxOffset)) GuardTape(d.minOffset, d.maxOffset, tested);
    GuardWatches(d.minOffset, d.maxOffset, tested);
    CompareLeft(most);
    Jump(x86::CondCode::kLE, tested);
    tables_.push_back(std::move(table));
    const std::int64_t ptr = d.ways[0].ptr;
    // The first level is tested by a branch: many runs end there (a digit that does not carry),
    // and a branch predicted right costs less than the lookup's chain of loads.
    const Mark lookup = NewMark();
    const std::uint8_t firstSum = d.ways[0].added[d.IndexOf(ptr)];
    a_.movzx(x86::eax, Cell(ptr));
    a_.cmp(x86::al, static_cast<std::int8_t>(static_cast<std::uint8_t>(-firstSum)));
    Jump(x86::CondCode::kNE, lookup);
    const DescentRow& firstWay = tables_.back()[kValueRows];
    for (std::size_t c = 0; c < d.changed.size(); ++c)
      if (firstWay.added[c] != 0)
        a_.add(Cell(d.changed[c]), static_cast<std::int8_t>(firstWay.added[c]));
    a_.sub(kLeft, firstWay.moves);
    AddImm(kPtr, ptr);
    Jump(Node(d.ways[0].after));
    Bind(lookup);
    a_.mov(x86::rdx, reinterpret_cast<std::uint64_t>(tables_.back().data()));
    a_.movzx(x86::eax, x86::byte_ptr(x86::rdx, x86::rax));
    a_.shl(x86::eax, 4);
    a_.add(x86::rdx, x86::rax);
    constexpr auto kRows = static_cast<std::int32_t>(kValueRows * sizeof(DescentRow));
    for (std::size_t c = 0; c < d.changed.size(); ++c) {
      const x86::Gp cell = kDescentRegisters[c].r8();
      a_.mov(cell, Cell(d.changed[c]));
      a_.add(cell, x86::byte_ptr(x86::rdx, kRows + static_cast<std::int32_t>(c)));
      a_.mov(Cell(d.changed[c]), cell);
    }
    a_.sub(kLeft, x86::qword_ptr(x86::rdx, kRows + offsetof(DescentRow, moves)));
    AddImm(kPtr, ptr);
    // Past the last level al holds the cell the pointer is on, as a jump from a block leaves it.
    a_.cmp(x86::eax, static_cast<std::int32_t>(sizeof(DescentRow) * (d.ways.size() - 1)));
    const auto at = std::find(d.changed.begin(), d.changed.end(), ptr);
    if (at != d.changed.end())
      a_.movzx(x86::eax, kDescentRegisters[static_cast<std::size_t>(at - d.changed.begin())].r8());
    else
      a_.movzx(x86::eax, Cell(0));
    Jump(x86::CondCode::kNE, Node(d.ways[0].after));
    Jump(Into(d.ways.back().after, true));
  }

  // passes = the counter (counting down) or 256 - the counter (up); each cell gets passes times
  // its change, the counter ends at 0, the moves are 1 + passes * (body + loop end). A run that
  // stopped inside the loop resumes at its body or its loop end with the passes left.
  void EmitLinear(const IrNode& n, std::size_t k, const IrChange* changes) {
    const Mark nonZero = NewMark();
    const Mark apply = NewMark();
    const Mark after = NewMark();
    const Mark body = Reentry(k + 1);
    const Mark close = Reentry(k + 2);
    const std::int32_t bodyStep = ir_.nodes[k + 1].step;
    a_.movzx(x86::eax, Cell(0));
    a_.test(x86::eax, x86::eax);
    Jump(x86::CondCode::kNZ, nonZero);
    TakeMoves(1, n.step);
    CountNode(k);
    Jump(after);
    // Where a run that stopped inside the loop resumes.
    Later(k, [=, this, &n] {
      ResumeAtLoopEnd(k, close);
      Jump(x86::CondCode::kE, after);
      Bind(body);
      a_.movzx(x86::eax, Cell(0));
      a_.test(x86::eax, x86::eax);
      Jump(x86::CondCode::kZ, Exit(bodyStep));
      LinearPasses(n, k, bodyStep, 0);
      Jump(apply);
    });
    Bind(nonZero);
    LinearPasses(n, k, n.step, 1);
    CountNode(k);
    Bind(apply);
    AddTimesPasses(changes, n.count);
    a_.mov(Cell(0), 0);
    Bind(after);
  }

  // From the counter in eax, the passes of its loop in rax (counting down, the counter;
  // up, 256 minus it) and their moves in rcx, `moves` a pass.
  void PassesAndMoves(std::uint8_t counterDelta, std::int64_t moves) {
    if (counterDelta == 1) {
      a_.neg(x86::eax);
      a_.and_(x86::eax, 255);
    }
    if (FitsInt32(moves)) {
      a_.imul(x86::rcx, x86::rax, moves);
    } else {
      a_.mov(x86::rcx, moves);
      a_.imul(x86::rcx, x86::rax);
    }
  }

  // In rax the passes of `passMoves` moves each that end before the stop, (left - 1) /
  // passMoves, so that the stop stays ahead; passMoves in r8. Uses rdx.
  void PassesBeforeStop(std::int64_t passMoves) {
    a_.lea(x86::rax, x86::ptr(kLeft, -1));
    a_.xor_(x86::edx, x86::edx);
    a_.mov(x86::r8, passMoves);
    a_.div(x86::r8);
  }

  // Each change's delta times the passes in eax, added to its cell. Uses rdx.
  void AddTimesPasses(const IrChange* changes, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
      const IrChange& c = changes[i];
      if (c.role != IrChange::Role::Add) continue;
      if (c.delta == 1) {
        a_.add(Cell(c.offset), x86::al);
      } else if (c.delta == 255) {
        a_.sub(Cell(c.offset), x86::al);
      } else {
        a_.imul(x86::edx, x86::eax, c.delta);
        a_.add(Cell(c.offset), x86::dl);
      }
    }
  }

  // A closed loop entered or gone back into, its bracket done and its counter not 0: every
  // pass at once when the loop fits the tape, touches no watched cell and finds its
  // requirements met, or when not all of them fit before the stop, those that do, leaving at
  // the body's start; else its nodes go on one by one.
  void EmitClosed(const IrNode& n, std::size_t k, const IrChange* changes) {
    const Mark ordinary = Node(k + 1);
    const Mark partial = NewMark();
    Bind(closedEntry_[k]);
    GuardTape(n.minOffset, n.maxOffset, ordinary);
    GuardWatches(n.minOffset, n.maxOffset, ordinary);
    for (std::int32_t i = 0; i < n.count; ++i)
      if (changes[i].role == IrChange::Role::Require) {
        a_.cmp(Cell(changes[i].offset), changes[i].delta);
        Jump(x86::CondCode::kNE, ordinary);
      }
    a_.movzx(x86::eax, Cell(0));
    PassesAndMoves(n.counterDelta, n.passMoves);
    a_.cmp(kLeft, x86::rcx);
    Jump(x86::CondCode::kLE, partial);
    a_.sub(kLeft, x86::rcx);
    if (counting_) a_.add(Counter(k, 1), x86::rax);
    AddTimesPasses(changes, n.count);
    a_.mov(Cell(0), 0);
    Jump(Node(static_cast<std::size_t>(n.target)));
    // (left - 1) / passMoves passes end before the stop; none: the nodes one by one.
    Bind(partial);
    PassesBeforeStop(n.passMoves);
    a_.test(x86::rax, x86::rax);
    Jump(x86::CondCode::kZ, ordinary);
    a_.mov(x86::rcx, x86::rax);
    a_.imul(x86::rcx, x86::r8);
    a_.sub(kLeft, x86::rcx);
    if (counting_) a_.add(Counter(k, 1), x86::rax);
    AddTimesPasses(changes, n.count);
    if (n.counterDelta == 1)
      a_.add(Cell(0), x86::al);
    else
      a_.sub(Cell(0), x86::al);
    Jump(Exit(ir_.nodes[k + 1].step));
  }

  // From the non-zero counter in eax: leaves before `step` unless the cells are on the tape,
  // unwatched, and all the passes and `extra` moves fit; else takes their moves and leaves the
  // passes in rax.
  void LinearPasses(const IrNode& n, std::size_t k, std::int32_t step, std::int64_t extra) {
    GuardTape(n.minOffset, n.maxOffset, step);
    GuardWatches(n.minOffset, n.maxOffset, step);
    PassesAndMoves(n.counterDelta, n.moves);
    if (extra != 0) a_.add(x86::rcx, extra);
    a_.cmp(kLeft, x86::rcx);
    Jump(x86::CondCode::kLE, Exit(step));
    a_.sub(kLeft, x86::rcx);
    if (counting_) a_.add(Counter(k, 1), x86::rax);
  }

  const IrStretch& StretchAt(std::size_t k) const {
    return ir_.stretches[static_cast<std::size_t>(ir_.nodes[k].stretch)];
  }
  const StretchPlans::OfStretch& PlansOf(std::size_t k) const {
    return plans_.stretches[static_cast<std::size_t>(ir_.nodes[k].stretch)];
  }

  void CompareLeft(std::int64_t moves) {
    if (FitsInt32(moves)) {
      a_.cmp(kLeft, moves);
    } else {
      a_.mov(x86::rax, moves);
      a_.cmp(kLeft, x86::rax);
    }
  }

  // The stretch beginning at node k, at once: the tape, the watches and the moves known on entry
  // checked for all of it, then its pass as its plan gives it, and the loop bracket after it
  // tested. Where a check fails, the nodes go one by one from `alone`.
  void EmitStretch(std::size_t k, Mark alone) {
    const IrStretch& stretch = StretchAt(k);
    if (!Checked(k, stretch.minOffset, stretch.maxOffset))
      GuardTape(stretch.minOffset, stretch.maxOffset, alone);
    GuardWatches(stretch.minOffset, stretch.maxOffset, alone);
    // With room for the counted loops' passes at their most, none of them checks its own.
    CompareLeft(stretch.most);
    Jump(x86::CondCode::kLE, alone);
    EmitPass(k, PlansOf(k).plan);
    const auto end = static_cast<std::size_t>(stretch.end);
    if (!ir_.BracketAt(end)) {
      Jump(Node(end));
      return;
    }
    const IrNode& b = ir_.nodes[end];
    const bool inAl = TestStretchBracket(k);
    if (b.kind == Kind::Open) {
      Jump(x86::CondCode::kE, Into(static_cast<std::size_t>(b.target), inAl));
      Jump(b.closed ? closedEntry_[end] : IntoNonZero(end + 1, inAl));
    } else {
      Jump(x86::CondCode::kNE, LoopBack(b, inAl));
      Jump(Into(end + 1, inAl));
    }
  }

  // Code of node k that runs seldom, emitted after all the nodes so that the code the runs keep
  // taking lies close together. It is come to by jumps alone and ends in one.
  void Later(std::size_t k, std::function<void()> emit) { later_.push_back({k, std::move(emit)}); }

  // The seldom taken code of the stretch at node k, from `from`: the stretch checked at once
  // when its loop cannot go on as a loop (`stretch`), then its nodes one by one, then on to the
  // node after it.
  void EmitApart(std::size_t k, Mark from, bool stretch) {
    Bind(from);
    if (stretch) {
      const Mark alone = NewMark();
      EmitStretch(k, alone);
      Bind(alone);
    }
    EmitNode(ir_.nodes[k], k);
    const auto end = static_cast<std::size_t>(StretchAt(k).end);
    for (std::size_t j = k + 1; j < end; ++j) {
      if (Placed(j)) continue;
      PlaceNode(j);
      EmitNode(ir_.nodes[j], j);
    }
    Jump(Node(end));
  }

  // The registers of the cells a plan reads. Its values are made in ecx (with edx), and the one
  // the loop bracket after the stretch tests in eax.
  static constexpr x86::Gp kInputRegisters[] = {x86::rsi, x86::rdi, x86::r8,
                                                x86::r10, x86::r11, x86::rbp};
  static_assert(std::size(kInputRegisters) >= kPlanInputs);

  // One pass of the stretch at node k as `plan` gives it, its moves known on entry taken, then
  // its pointer's moves made; testedInAl_ tells whether the cell the bracket after it tests is
  // in al.
  void EmitPass(std::size_t k, const IrPlan& plan) {
    const IrStretch& stretch = StretchAt(k);
    a_.sub(kLeft, stretch.moves);
    EmitPassCells(k, plan, 0);
    AddImm(kPtr, stretch.shift);
  }

  // The register that holds cell `cell` of `plan` once its inputs are read, or none when the
  // plan does not read that cell.
  x86::Gp InputRegister(const IrPlan& plan, std::int64_t cell) const {
    const std::int32_t* inputs = plans_.inputs.data() + plan.firstInput;
    const std::int32_t* in = std::find(inputs, inputs + plan.inputCount, cell);
    return in == inputs + plan.inputCount ? x86::Gp() : kInputRegisters[in - inputs].r32();
  }

  // What the pass does to the cells, begun `base` cells from the pointer; testedInAl_ tells
  // whether the cell the bracket after it tests is in al. While carried_ holds the pass, the
  // cells it reads are in their registers already, and it ends by moving into them what it
  // leaves there.
  void EmitPassCells(std::size_t k, const IrPlan& plan, std::int64_t base) {
    const std::int32_t* inputs = plans_.inputs.data() + plan.firstInput;
    if (!carried_)
      for (std::int32_t i = 0; i < plan.inputCount; ++i)
        if (keptInputs_.empty() || !keptInputs_[static_cast<std::size_t>(i)])
          a_.movzx(kInputRegisters[i].r32(), Cell(base + inputs[i]));
    EmitClears(plan, base);
    for (std::int32_t v = 0; v < plan.valueCount; ++v)
      if (v != plan.tested || (carried_ && !OnlyCounts(plan, v)))
        EmitValue(plan, v, x86::ecx, base);
    if (plan.tested >= 0 && !carried_) EmitValue(plan, plan.tested, x86::eax, base);
    if (counting_) ir_.ForEachMember(k, [&](std::size_t j, std::int64_t) { CountNode(j); });
    testedInAl_ = plan.tested >= 0 && !carried_;
    if (!carried_) return;
    const IrWrite* writes = plans_.writes.data() + plan.firstWrite;
    for (std::int32_t i = 0; i < plan.writeCount; ++i) {
      const x86::Gp cell = InputRegister(plan, writes[i].cell);
      if (writes[i].cell == 0 || !cell.isValid()) continue;
      const IrValue& value =
          plans_.values[static_cast<std::size_t>(plan.firstValue + writes[i].value)];
      if (value.termCount == 0)
        a_.mov(cell, value.constant);
      else
        a_.mov(cell, CarriedRegister(carried_->values, writes[i].value));
    }
  }

  // The moves of the plan's clears, before any value is stored: the cells of the clears that
  // take as many moves a pass are added up in ecx (with edx), and their moves taken at once.
  // Eight cells in a row are added up at once (xmm0 and xmm1), unless each clear is counted.
  void EmitClears(const IrPlan& plan, std::int64_t base) {
    const IrClear* clears = plans_.clears.data() + plan.firstClear;
    std::vector<bool> done(static_cast<std::size_t>(plan.clearCount), false);
    for (std::int32_t i = 0; i < plan.clearCount; ++i) {
      if (done[static_cast<std::size_t>(i)]) continue;
      const std::int32_t moves = ir_.nodes[static_cast<std::size_t>(clears[i].node)].moves;
      std::vector<std::pair<std::int32_t, std::int32_t>> group;  // cell, node
      for (std::int32_t j = i; j < plan.clearCount; ++j)
        if (ir_.nodes[static_cast<std::size_t>(clears[j].node)].moves == moves) {
          done[static_cast<std::size_t>(j)] = true;
          group.emplace_back(clears[j].cell, clears[j].node);
        }
      std::sort(group.begin(), group.end());
      for (std::size_t g = 0; g < group.size();) {
        const x86::Gp into = g == 0 ? x86::rcx : x86::rdx;
        const bool eight =
            !counting_ && g + 8 <= group.size() && group[g + 7].first == group[g].first + 7;
        if (eight) {
          a_.movq(x86::xmm0, Cells(base + group[g].first, 8));
          a_.pxor(x86::xmm1, x86::xmm1);
          a_.psadbw(x86::xmm0, x86::xmm1);
          a_.movq(into, x86::xmm0);
          g += 8;
        } else {
          a_.movzx(into.r32(), Cell(base + group[g].first));
          if (counting_) a_.add(Counter(static_cast<std::size_t>(group[g].second), 1), into);
          g += 1;
        }
        if (into != x86::rcx) a_.add(x86::ecx, x86::edx);
      }
      TakePassMoves(x86::rcx, moves);
    }
  }

  // Stores `constant` in `cells` (sorted, from the pointer), eight or four in a row at once.
  void StoreConstant(std::vector<std::int64_t>& cells, std::uint8_t constant) {
    std::sort(cells.begin(), cells.end());
    const std::uint64_t pattern = 0x0101010101010101ULL * constant;
    for (std::size_t i = 0; i < cells.size();) {
      const auto run = [&](std::size_t width) {
        return i + width <= cells.size() &&
               cells[i + width - 1] == cells[i] + static_cast<std::int64_t>(width) - 1;
      };
      const std::int64_t at = cells[i];
      if (run(8)) {
        const auto imm = static_cast<std::int64_t>(pattern);
        if (FitsInt32(imm)) {
          a_.mov(Cells(at, 8), imm);
        } else {
          a_.mov(x86::rdx, imm);
          a_.mov(Cells(at, 8), x86::rdx);
        }
        i += 8;
      } else if (run(4)) {
        a_.mov(Cells(at, 4), static_cast<std::uint32_t>(pattern));
        i += 4;
      } else {
        a_.mov(Cell(at), constant);
        i += 1;
      }
    }
  }

  // Value v of `plan`, made in `into` unless it is a cell the plan read, and put to its uses:
  // the cells it is stored in or added to, and the moves of the counted loops it gives the
  // passes of.
  void EmitValue(const IrPlan& plan, std::int32_t v, const x86::Gp& into, std::int64_t base) {
    const IrValue& value = plans_.values[static_cast<std::size_t>(plan.firstValue + v)];
    const IrTerm* terms = plans_.terms.data() + value.firstTerm;
    const auto input = [&](std::int32_t cell) { return InputRegister(plan, cell); };
    const IrPasses* passes = plans_.passes.data() + plan.firstPasses;
    const std::int64_t moves = MovesAPass(plan, v);
    const bool tested = v == plan.tested && !carried_;
    // A value that a carried cell takes is made in its own register, 0 to 255 there, as the
    // cells' registers are.
    const bool kept = carried_ && value.termCount > 0 &&
                      std::any_of(carried_->values.begin(), carried_->values.end(),
                                  [v](const auto& c) { return c.first == v; });
    Operand result;
    if (value.termCount == 0) {
      result = Imm(value.constant);
      if (moves != 0) AddImm(kLeft, -moves * value.constant, x86::rdx);
      if (tested) a_.mov(x86::eax, value.constant);
    } else if (value.termCount == 1 && terms[0].factor == 1 && value.constant == 0) {
      // A cell as it was, 0 to 255 in its register.
      x86::Gp reg = input(terms[0].cell);
      if (tested || kept) {
        const x86::Gp to = kept ? CarriedRegister(carried_->values, v) : x86::Gp(x86::eax);
        a_.mov(to, reg);
        reg = to;
      }
      result = reg;
      if (moves != 0) TakePassMoves(reg.r64(), moves);
    } else {
      // Modulo 256 the constant may as well be taken as a signed byte.
      const auto constant = static_cast<std::int8_t>(value.constant);
      const x86::Gp reg = kept ? CarriedRegister(carried_->values, v) : into.r32();
      std::int32_t i = 0;
      if (terms[0].factor == 1 && value.termCount >= 2 && terms[1].factor == 1) {
        a_.lea(reg, x86::ptr(input(terms[0].cell).r64(), input(terms[1].cell).r64(), 0, constant));
        i = 2;
      } else if (terms[0].factor == 1 && constant != 0) {
        a_.lea(reg, x86::ptr(input(terms[0].cell).r64(), constant));
        i = 1;
      } else if (terms[0].factor == 1) {
        a_.mov(reg, input(terms[0].cell));
        i = 1;
      } else {
        a_.imul(reg, input(terms[0].cell), terms[0].factor);
        if (constant != 0) a_.add(reg, constant);
        i = 1;
      }
      for (; i < value.termCount; ++i) {
        const x86::Gp cell = input(terms[i].cell);
        if (terms[i].factor == 1) {
          a_.add(reg, cell);
        } else if (terms[i].factor == 255) {
          a_.sub(reg, cell);
        } else {
          a_.imul(x86::edx, cell, terms[i].factor);
          a_.add(reg, x86::edx);
        }
      }
      // The moves count the passes 0 to 255, and the bracket's test reads the whole register.
      if (moves != 0 || tested || kept) a_.movzx(reg, reg.r8());
      result = reg;
      if (moves != 0) TakePassMoves(reg.r64(), moves);
    }
    if (counting_)
      for (std::int32_t i = 0; i < plan.passesCount; ++i)
        if (passes[i].value == v)
          a_.emit(x86::Inst::kIdAdd, Counter(static_cast<std::size_t>(passes[i].node), 1),
                  result.isReg() ? Operand(result.as<x86::Gp>().r64()) : result);
    const Operand byte = result.isReg() ? Operand(result.as<x86::Gp>().r8()) : result;
    const IrWrite* writes = plans_.writes.data() + plan.firstWrite;
    std::vector<std::int64_t> stored;  // of a constant
    for (std::int32_t i = 0; i < plan.writeCount; ++i) {
      const IrWrite& w = writes[i];
      if (w.value != v) continue;
      if (value.termCount == 0 && value.constant == 0 &&
          std::count(deferred_.begin(), deferred_.end(), w.cell))
        continue;
      if (carried_) {
        // The counter goes by the passes; a cell read is moved into its register at the pass's
        // end; one added to has its sum.
        if (w.cell == 0 || InputRegister(plan, w.cell).isValid()) continue;
        if (w.add) {
          const x86::Gp sum = CarriedRegister(carried_->sums, w.cell);
          if (result.isReg())
            a_.add(sum, result.as<x86::Gp>().r32());
          else
            a_.add(sum, value.constant);
          continue;
        }
      }
      if (value.termCount == 0 && !w.add)
        stored.push_back(base + w.cell);
      else
        a_.emit(w.add ? x86::Inst::kIdAdd : x86::Inst::kIdMov, Cell(base + w.cell), byte);
    }
    StoreConstant(stored, value.constant);
  }

  // Whether value v of `plan` is only what the counter of a counted loop's stretch takes, which
  // the carried passes count by themselves.
  bool OnlyCounts(const IrPlan& plan, std::int32_t v) const {
    if (MovesAPass(plan, v) != 0) return false;
    const IrWrite* writes = plans_.writes.data() + plan.firstWrite;
    return std::all_of(writes, writes + plan.writeCount,
                       [v](const IrWrite& w) { return w.value != v || w.cell == 0; });
  }

  static x86::Gp CarriedRegister(const std::vector<std::pair<std::int32_t, x86::Gp>>& list,
                                 std::int32_t key) {
    for (const auto& [k, reg] : list)
      if (k == key) return reg.r32();
    return x86::Gp();
  }

  // The moves a pass of the counted loops whose passes value v of `plan` gives.
  std::int64_t MovesAPass(const IrPlan& plan, std::int32_t v) const {
    const IrPasses* passes = plans_.passes.data() + plan.firstPasses;
    std::int64_t moves = 0;
    for (std::int32_t i = 0; i < plan.passesCount; ++i)
      if (passes[i].value == v) moves += ir_.nodes[static_cast<std::size_t>(passes[i].node)].moves;
    return moves;
  }

  // The moves of counted loops whose passes are in `reg`, `times` a pass: added up in their
  // accumulator while a shifting loop has one, else taken off the moves left.
  void TakePassMoves(const x86::Gp& reg, std::int64_t times) {
    for (const Accumulator& acc : accumulators_)
      if (acc.times == times) {
        a_.add(acc.reg, reg);
        return;
      }
    TakeMovesTimes(reg, times);
  }

  // While a shifting loop's passes go, the passes of the counted loops in them are added up, one
  // sum for each count of moves a pass, and their moves taken off when the passes stop: the
  // pass limit needs no exact moves left until then.
  struct Accumulator {
    std::int64_t times;
    x86::Gp reg;
  };
  // The registers a plan's pass leaves free.
  std::vector<x86::Gp> FreeRegisters(const IrPlan& plan) const {
    std::vector<x86::Gp> free(std::begin(kInputRegisters) + plan.inputCount,
                              std::end(kInputRegisters));
    if (!counting_) free.push_back(kCounts);
    return free;
  }
  // The accumulators of `plan`, from the `free` registers, which it takes.
  void StartAccumulators(const IrPlan& plan, std::vector<x86::Gp>& free) {
    accumulators_.clear();
    const auto accumulate = [&](std::int64_t times) {
      if (times == 0 || free.empty() ||
          std::any_of(accumulators_.begin(), accumulators_.end(),
                      [times](const Accumulator& acc) { return acc.times == times; }))
        return;
      accumulators_.push_back({times, free.front()});
      free.erase(free.begin());
    };
    for (std::int32_t v = 0; v < plan.valueCount; ++v)
      if (plans_.values[static_cast<std::size_t>(plan.firstValue + v)].termCount > 0)
        accumulate(MovesAPass(plan, v));
    const IrClear* clears = plans_.clears.data() + plan.firstClear;
    for (std::int32_t i = 0; i < plan.clearCount; ++i)
      accumulate(ir_.nodes[static_cast<std::size_t>(clears[i].node)].moves);
    for (const Accumulator& acc : accumulators_) a_.xor_(acc.reg.r32(), acc.reg.r32());
  }
  // The accumulated moves taken off, the sums 0 again. Uses rdx.
  void SettleAccumulators() {
    for (const Accumulator& acc : accumulators_) {
      TakeMovesTimes(acc.reg, acc.times);
      a_.xor_(acc.reg.r32(), acc.reg.r32());
    }
  }

  // Takes `times` times the value in `reg` off the moves left. Uses rdx.
  void TakeMovesTimes(const x86::Gp& reg, std::int64_t times) {
    if (times == 1) {
      a_.sub(kLeft, reg);
      return;
    }
    if (FitsInt32(times)) {
      a_.imul(x86::rdx, reg, times);
    } else {
      a_.mov(x86::rdx, times);
      a_.imul(x86::rdx, reg);
    }
    a_.sub(kLeft, x86::rdx);
  }

  // The loop whose body is the counted stretch at node k: when the tape, the watches and the
  // moves left allow all its passes at their most, they go one after another and check
  // nothing, with the cells they read in registers from the first pass to the last when there
  // are registers enough: the tape is written when the passes end. Else, and where a run begun
  // inside the loop finds its counter 0, the loop goes on at `slow`, the stretch's own code.
  void EmitCountedLoop(std::size_t k, Mark slow) {
    const IrStretch& stretch = StretchAt(k);
    const IrPlan& plan = PlansOf(k).plan;
    const auto end = static_cast<std::size_t>(stretch.end);
    GuardTape(stretch.minOffset, stretch.maxOffset, slow);
    GuardWatches(stretch.minOffset, stretch.maxOffset, slow);
    a_.movzx(x86::eax, Cell(0));
    a_.test(x86::eax, x86::eax);
    Jump(x86::CondCode::kZ, slow);
    PassesAndMoves(stretch.counterDelta, stretch.most);
    a_.cmp(kLeft, x86::rcx);
    Jump(x86::CondCode::kLE, slow);
    const Mark pass = NewMark();
    CarriedPass carried;
    std::vector<x86::Gp> free = FreeRegisters(plan);
    if (!CarryCells(plan, free, carried)) {
      Bind(pass);
      EmitPass(k, plan);
      TestStretchBracket(k);
      Jump(x86::CondCode::kNE, pass);
      Jump(Node(end + 1));
      return;
    }
    // The passes, counted in r9; their moves known on entry all at once.
    a_.mov(x86::r9d, x86::eax);
    TakeMovesTimes(x86::rax, stretch.moves);
    const std::int32_t* inputs = plans_.inputs.data() + plan.firstInput;
    for (std::int32_t i = 0; i < plan.inputCount; ++i)
      a_.movzx(kInputRegisters[i].r32(), Cell(inputs[i]));
    StartAccumulators(plan, free);
    for (const auto& [cell, sum] : carried.sums) a_.xor_(sum, sum);
    carried_ = &carried;
    Bind(pass);
    EmitPassCells(k, plan, 0);
    CountStretchBracket(k);
    a_.dec(x86::r9d);
    Jump(x86::CondCode::kNZ, pass);
    carried_ = nullptr;
    const IrWrite* writes = plans_.writes.data() + plan.firstWrite;
    for (std::int32_t i = 0; i < plan.writeCount; ++i) {
      const x86::Gp cell = InputRegister(plan, writes[i].cell);
      if (writes[i].cell != 0 && cell.isValid()) a_.mov(Cell(writes[i].cell), cell.r8());
    }
    for (const auto& [cell, sum] : carried.sums) a_.add(Cell(cell), sum.r8());
    a_.mov(Cell(0), 0);
    SettleAccumulators();
    accumulators_.clear();
    Jump(Node(end + 1));
  }

  // While a counted loop's passes keep the cells they read in registers: the values that those
  // cells take (made in registers of their own, and moved into the cells' once every value is
  // made) and what the passes add to the cells they do not read, each by its register.
  struct CarriedPass {
    std::vector<std::pair<std::int32_t, x86::Gp>> values;  // value, its register
    std::vector<std::pair<std::int32_t, x86::Gp>> sums;    // cell, its register
  };
  // Registers for `carried` from `free` (and rax, which the test of the counter no longer
  // needs), leaving those for the accumulators of the moves; false when there are too few.
  bool CarryCells(const IrPlan& plan, std::vector<x86::Gp>& free, CarriedPass& carried) const {
    std::vector<x86::Gp> left = free;
    left.push_back(x86::rax);
    const IrWrite* writes = plans_.writes.data() + plan.firstWrite;
    const auto take = [&left](auto& list, std::int32_t key) {
      for (const auto& entry : list)
        if (entry.first == key) return true;
      if (left.empty()) return false;
      list.emplace_back(key, left.back().r32());
      left.pop_back();
      return true;
    };
    for (std::int32_t i = 0; i < plan.writeCount; ++i) {
      const IrWrite& w = writes[i];
      if (w.cell == 0) continue;
      const IrValue& value = plans_.values[static_cast<std::size_t>(plan.firstValue + w.value)];
      const bool read = InputRegister(plan, w.cell).isValid();
      if (read && value.termCount > 0 && !take(carried.values, w.value)) return false;
      if (w.add && !take(carried.sums, w.cell)) return false;
    }
    // The accumulators of the moves get what is left, rax not among them; without one, the
    // moves are taken pass by pass.
    free.erase(std::remove_if(free.begin(), free.end(),
                              [&](const x86::Gp& r) {
                                return std::none_of(
                                    left.begin(), left.end(),
                                    [&](const x86::Gp& l) { return l.id() == r.id(); });
                              }),
               free.end());
    return true;
  }

  // A bracket after a block is counted with it, as when the block tests it alone.
  void CountStretchBracket(std::size_t k) {
    std::size_t last = k;
    ir_.ForEachMember(k, [&](std::size_t j, std::int64_t) { last = j; });
    if (ir_.nodes[last].kind != Kind::Block) CountNode(static_cast<std::size_t>(StretchAt(k).end));
  }

  // The test of the loop bracket after the stretch at node k, of the cell `offset` away unless
  // it is in al; true when it is.
  bool TestStretchBracket(std::size_t k, std::int64_t offset = 0) {
    CountStretchBracket(k);
    const bool inAl = testedInAl_;
    TestBracketCell(offset);
    return inAl;
  }

  // The loop whose body is the shifting stretch at node k, its passes bounded on entry by the
  // tape, the watched cells ahead and the moves left: the passes check only how far the pointer
  // may go, and take their moves without a branch. Anything else goes on at `slow`, the
  // stretch's own code, at the start of a pass.
  void EmitShiftingLoop(std::size_t k, Mark slow) {
    const IrStretch& stretch = StretchAt(k);
    const auto end = static_cast<std::size_t>(stretch.end);
    GuardTape(stretch.minOffset, stretch.maxOffset, slow);
    const bool left = stretch.shift < 0;
    PassLimit(k);
    CheckPassLimit(left, x86::r9, slow);
    // A pass followed by another leaves the 0s that the next one overwrites to it: they are
    // stored wherever the passes stop.
    const auto deferred = plans_.deferred.begin() + PlansOf(k).firstDeferred;
    deferred_.clear();
    for (auto z = deferred; z != deferred + PlansOf(k).deferredCount; ++z)
      deferred_.push_back(*z + stretch.shift);
    // By value: the code near the limit is emitted later.
    const auto storeDeferred = [this, deferred, k] {
      for (auto z = deferred; z != deferred + PlansOf(k).deferredCount; ++z) a_.mov(Cell(*z), 0);
    };
    // The first pass apart when it leaves cells 0 for the others, which know them.
    if (stretch.zeroCount > 0) {
      const Mark found = NewMark();
      EmitPass(k, PlansOf(k).plan);
      const bool inAl = TestStretchBracket(k);
      Jump(x86::CondCode::kNE, found);
      storeDeferred();
      Jump(Into(end + 1, inAl));
      Bind(found);
    }
    // The passes two at a time, with one check of the limit and one move of the pointer for
    // both, while two fit before the limit; then one.
    const Mark pair = NewMark();
    const Mark single = NewMark();
    const Mark checked = NewMark();
    const Mark again = NewMark();
    const Mark stopped = NewMark();
    const Mark foundFirst = NewMark();
    const IrPlan& plan = stretch.zeroCount > 0 ? PlansOf(k).afterFirst : PlansOf(k).plan;
    const auto leave = [this, storeDeferred, end](bool inAl) {
      storeDeferred();
      SettleAccumulators();
      Jump(Into(end + 1, inAl));
    };
    std::vector<x86::Gp> free = FreeRegisters(plan);
    StartAccumulators(plan, free);
    // The cells a pass finds in their registers are read once, before the first.
    std::vector<bool> keptInputs;
    const auto kept = plans_.kept.begin() + PlansOf(k).firstKept;
    if (PlansOf(k).keptCount > 0)
      keptInputs.assign(static_cast<std::size_t>(plan.inputCount), false);
    for (auto i = kept; i != kept + PlansOf(k).keptCount; ++i) {
      keptInputs[static_cast<std::size_t>(*i)] = true;
      a_.movzx(kInputRegisters[*i].r32(),
               Cell(plans_.inputs[static_cast<std::size_t>(plan.firstInput + *i)]));
    }
    keptInputs_ = keptInputs;
    // From here r9 holds the limit a pass shifted back: two passes fit where the pointer has
    // not passed it.
    AddImm(x86::r9, -static_cast<std::int64_t>(stretch.shift), x86::rdx);
    Bind(pair);
    CheckPassLimit(left, x86::r9, single);
    AddImm(kLeft, -2 * static_cast<std::int64_t>(stretch.moves), x86::rdx);
    EmitPassCells(k, plan, 0);
    const bool firstInAl = TestStretchBracket(k, stretch.shift);
    Jump(x86::CondCode::kE, foundFirst);
    EmitPassCells(k, plan, stretch.shift);
    AddImm(kPtr, 2 * static_cast<std::int64_t>(stretch.shift));
    const bool secondInAl = TestStretchBracket(k);
    Jump(x86::CondCode::kNE, pair);
    leave(secondInAl);
    // The second pass's moves were taken with the first's.
    Bind(foundFirst);
    AddImm(kPtr, stretch.shift);
    a_.add(kLeft, stretch.moves);
    leave(firstInAl);
    // Near the limit, seldom.
    Later(k, [=, this, &stretch, &plan, accumulators = accumulators_, deferredCells = deferred_] {
      accumulators_ = accumulators;
      deferred_ = deferredCells;
      keptInputs_ = keptInputs;
      Bind(single);
      CheckPassLimit(left, x86::r9, again, -static_cast<std::int64_t>(stretch.shift));
      Bind(checked);
      EmitPass(k, plan);
      const bool inAl = TestStretchBracket(k);
      Jump(x86::CondCode::kNE, pair);
      leave(inAl);
      // At the limit: a pass seldom takes its most moves, so the moves left usually allow more
      // passes from here; the passes take them without going back to the stretch's own code.
      Bind(again);
      SettleAccumulators();
      PassLimit(k);
      CheckPassLimit(left, x86::r9, stopped);
      AddImm(x86::r9, -static_cast<std::int64_t>(stretch.shift), x86::rdx);
      Jump(checked);
      Bind(stopped);
      storeDeferred();
      Jump(slow);
      accumulators_.clear();
      deferred_.clear();
      keptInputs_.clear();
    });
    accumulators_.clear();
    deferred_.clear();
    keptInputs_.clear();
  }

  // In r9, the farthest a shifting loop's pass may begin, the pointer going the stretch's way
  // from where it is: before the tape's edge, before any watched cell ahead comes within the
  // pass's cells (a watched cell behind is never come to again), and no farther than the moves
  // left allow. Uses rax and rdx.
  void PassLimit(std::size_t k) {
    const IrStretch& stretch = StretchAt(k);
    const bool left = stretch.shift < 0;
    a_.mov(x86::r9,
           left ? -static_cast<std::int64_t>(stretch.minOffset) : memSize_ - stretch.maxOffset);
    for (const std::int32_t cell : watched_) {
      const Mark behind = NewMark();
      // Going left, the cell is ahead unless it lies past the pass's last cell (p + max);
      // going right, unless it lies before its first (p + min).
      a_.lea(x86::rax, x86::ptr(kPtr, left ? stretch.maxOffset : stretch.minOffset));
      a_.cmp(x86::rax, cell);
      Jump(left ? x86::CondCode::kL : x86::CondCode::kG, behind);
      // The pass from p touches the cell from p = cell - max to cell - min.
      a_.mov(x86::rdx, left ? static_cast<std::int64_t>(cell) - stretch.minOffset + 1
                            : static_cast<std::int64_t>(cell) - stretch.maxOffset - 1);
      a_.cmp(x86::r9, x86::rdx);
      if (left)
        a_.cmovl(x86::r9, x86::rdx);
      else
        a_.cmovg(x86::r9, x86::rdx);
      Bind(behind);
    }
    // The passes to a distance d take at most (d + stride) / stride passes of the stretch's
    // most moves, (d + stride) * perCell moves at most, below the moves left (at least 1 on
    // entry). (left - 1) / perCell by a multiply by 2^64 / perCell keeps a division out of the
    // entry; it comes out at most 1 short.
    const std::int64_t stride = std::abs(static_cast<std::int64_t>(stretch.shift));
    const std::int64_t perCell = (stretch.most + stride - 1) / stride;
    // Far from a stop, as a run mostly is, the moves left allow every pass to d: then that
    // alone, with a comparison when they allow the passes over the whole tape (d is at most
    // memSize), else with a multiply, not the division.
    const Mark done = NewMark();
    if (perCell <= std::numeric_limits<std::int32_t>::max() / (memSize_ + 2 * stride)) {
      const Mark near = NewMark();
      a_.cmp(kLeft, (memSize_ + stride) * perCell);
      Jump(x86::CondCode::kLE, near);
      Bind(done);
      Later(k, [this, &stretch, near, done, stride, perCell] {
        Bind(near);
        PassLimitNearStop(stretch, stride, perCell, done);
        Jump(done);
      });
      return;
    }
    PassLimitNearStop(stretch, stride, perCell, done);
    Bind(done);
  }

  // PassLimit where the moves left may not allow the passes over the whole tape; it may go on
  // at `done` early.
  void PassLimitNearStop(const IrStretch& stretch, std::int64_t stride, std::int64_t perCell,
                         Mark done) {
    const bool left = stretch.shift < 0;
    if (FitsInt32(perCell) && FitsInt32(stride * perCell) &&
        perCell <= std::numeric_limits<std::int64_t>::max() / 4 / (memSize_ + stride)) {
      a_.mov(x86::rdx, left ? kPtr : x86::r9);
      a_.sub(x86::rdx, left ? x86::r9 : kPtr);
      a_.imul(x86::rax, x86::rdx, perCell);
      a_.add(x86::rax, stride * perCell);
      a_.cmp(kLeft, x86::rax);
      Jump(x86::CondCode::kG, done);
    }
    a_.lea(x86::rax, x86::ptr(kLeft, -1));
    if (perCell > 1) {
      a_.mov(x86::rdx, ~std::uint64_t{0} / static_cast<std::uint64_t>(perCell));
      a_.mul(x86::rdx);
      a_.mov(x86::rax, x86::rdx);
    }
    a_.sub(x86::rax, stride);
    // rax: the farthest the moves allow; rdx: the farthest the tape and watches allow.
    a_.mov(x86::rdx, left ? kPtr : x86::r9);
    a_.sub(x86::rdx, left ? x86::r9 : kPtr);
    a_.cmp(x86::rax, x86::rdx);
    a_.cmovl(x86::rdx, x86::rax);
    if (left) {
      a_.mov(x86::r9, kPtr);
      a_.sub(x86::r9, x86::rdx);
    } else {
      a_.lea(x86::r9, x86::ptr(kPtr, x86::rdx));
    }
  }

  // Goes to `slow` unless the pointer, moved by `ahead` (in rdx), has not passed `limit`.
  void CheckPassLimit(bool left, const x86::Gp& limit, Mark slow, std::int64_t ahead = 0) {
    if (ahead == 0) {
      a_.cmp(kPtr, limit);
    } else {
      a_.lea(x86::rdx, x86::ptr(kPtr, static_cast<std::int32_t>(ahead)));
      a_.cmp(x86::rdx, limit);
    }
    Jump(left ? x86::CondCode::kL : x86::CondCode::kG, slow);
  }

  // Where a loop end that found its cell not 0 goes: back into the body, or for a closed loop
  // to its closed form, so that a loop entered node by node (a requirement not met on entry, a
  // run resumed inside it) takes its remaining passes at once when it can.
  // In a set whose loop start is no step, a loop end may go back to the first node.
  Mark LoopBack(const IrNode& close, bool cellInAl = false) const {
    const auto target = static_cast<std::size_t>(close.target);
    return target > 0 && ir_.nodes[target - 1].closed ? closedEntry_[target - 1]
                                                      : IntoNonZero(target, cellInAl);
  }

  // Where a jump to node k goes when al holds the cell the pointer is on.
  Mark Into(std::size_t k, bool cellInAl) const {
    return cellInAl && withCell_[k].id >= 0 ? withCell_[k] : Node(k);
  }
  // Where a jump to node k goes when the cell the pointer is on is not 0 (in al when
  // `cellInAl`): past a scan's test of it.
  Mark IntoNonZero(std::size_t k, bool cellInAl) const {
    return nonZero_[k].id >= 0 ? nonZero_[k] : Into(k, cellInAl);
  }

  // The loop end of folded node k, at `close`, where a run that stopped inside the loop
  // resumes: its move taken, its cell compared with 0.
  void ResumeAtLoopEnd(std::size_t k, Mark close) {
    Bind(close);
    TakeMoves(1, ir_.nodes[k + 2].step);
    CountNode(k + 2);
    a_.cmp(Cell(0), 0);
  }

  // The label of folded node k, where a run that stopped inside its loop resumes; the code
  // there may be left for later.
  Mark Reentry(std::size_t k) {
    enterable_[k] = true;
    reentry_[k] = true;
    return Node(k);
  }
  // Whether node k's code has its place: emitted, or to be emitted with another node's.
  bool Placed(std::size_t k) const { return IsBound(Node(k)) || reentry_[k]; }
  // Node k's code begins here, and a run may begin there.
  void PlaceNode(std::size_t k) {
    Bind(Node(k));
    enterable_[k] = ir_.nodes[k].kind != Kind::Gone;
  }

  // A loop end that never goes back, come to from the code before it: its move and those of the
  // loop ends of the same kind right after it, with no test of the cell. A run that begins
  // there goes through the loop end's own code, apart (EmitSettledEntries).
  void EmitSettledClose(std::size_t k) {
    std::size_t next = k + 1;
    while (ir_.nodes[next].settled) ++next;  // the last node is the end
    TakeMoves(static_cast<std::int64_t>(next - k), ir_.nodes[k].step);
    for (std::size_t j = k; j < next; ++j) CountNode(j);
    if (next > k + 1) Jump(Node(next));
    entry_[k] = NewMark();
  }

  void EmitSettledEntries() {
    for (std::size_t k = 0; k < ir_.nodes.size(); ++k) {
      if (entry_[k].id < 0) continue;
      const IrNode& n = ir_.nodes[k];
      Bind(entry_[k]);
      TakeMoves(1, n.step);
      CountNode(k);
      a_.cmp(Cell(0), 0);
      Jump(x86::CondCode::kNE, LoopBack(n));
      Jump(Node(k + 1));
    }
  }

  // The pointer moves a whole run per pass until it finds a 0; a pass that would leave the tape
  // or reach the stop is left to ExecuteStep, from the run's step. A run that stopped inside the
  // loop resumes at its body or its loop end.
  void EmitScan(const IrNode& n, std::size_t k) {
    const Mark nonZero = nonZero_[k];
    const Mark after = NewMark();
    const Mark loop = NewMark();
    const std::int32_t bodyStep = ir_.nodes[k + 1].step;
    a_.cmp(Cell(0), 0);
    Jump(x86::CondCode::kNE, nonZero);
    TakeMoves(1, n.step);
    CountNode(k);
    Jump(after);
    Bind(nonZero);
    TakeMoves(1, n.step);
    CountNode(k);
    if (n.shift > memSize_ || -n.shift > memSize_) {
      Jump(Exit(bodyStep));
      Bind(after);
      return;
    }
    const Mark body = Reentry(k + 1);
    const Mark close = Reentry(k + 2);
    // A walk's change of each cell it leaves; 0 for a scan.
    const std::uint8_t delta =
        n.count > 0 ? ir_.changes[static_cast<std::size_t>(n.first)].delta : 0;
    // A scan by a single cell at a time: the cells it comes to first at once, then memchr or
    // memrchr for long distances; a few passes one at a time before them where the moves left
    // are few.
    const bool search = delta == 0 && (n.shift == 1 || n.shift == -1);
    const Mark searchRest = search ? NewMark() : Mark{-1};
    // A walk that may write a watched cell goes a pass at a time, each checked.
    if (delta == 0 || watched_.empty())
      EmitWideScan(n, k, delta, body, after, searchRest);
    else
      Jump(body);
    Later(k, [=, this, &n] {
      EmitScanPasses(n, k, delta, search, body, loop, searchRest, close, after);
    });
    Bind(after);
  }

  // A pass at a time, each checked, from `body`; a scan by one cell goes on with memchr or
  // memrchr after a few.
  void EmitScanPasses(const IrNode& n, std::size_t k, std::uint8_t delta, bool search, Mark body,
                      Mark loop, Mark searchRest, Mark close, Mark after) {
    const std::int32_t bodyStep = ir_.nodes[k + 1].step;
    Bind(body);
    if (search) a_.mov(x86::ecx, kPassesBeforeSearch);
    Bind(loop);
    a_.lea(x86::rax, x86::ptr(kPtr, static_cast<std::int32_t>(n.shift)));
    a_.cmp(x86::rax, memSize_);
    Jump(x86::CondCode::kA, Exit(bodyStep));
    if (delta != 0) GuardWatches(0, 0, bodyStep);
    TakeMoves(n.moves, bodyStep);
    if (delta != 0) a_.add(Cell(0), delta);
    a_.mov(kPtr, x86::rax);
    if (counting_) a_.inc(Counter(k, 1));
    a_.cmp(Cell(0), 0);
    if (!search) {
      Jump(x86::CondCode::kNE, loop);
      Jump(after);
    } else {
      Jump(x86::CondCode::kE, after);
      a_.dec(x86::ecx);
      Jump(x86::CondCode::kNZ, loop);
      Bind(searchRest);
      EmitSearch(n, k, bodyStep, after);
    }
    ResumeAtLoopEnd(k, close);
    Jump(x86::CondCode::kNE, body);
    Jump(after);
  }

  // A scan by more than one cell entered with more moves allowed than all its passes on the
  // tape can take: the passes go with only the tape's edge checked, and their moves are taken
  // at the end, from how far the pointer went. Where the edge comes first, the per-pass loop at
  // `body` leaves before the pass that would cross it.
  // With `search`, a scan by one cell: see EmitNearCells.
  void EmitWideScan(const IrNode& n, std::size_t k, std::uint8_t delta, Mark body, Mark after,
                    Mark search) {
    CompareLeft(n.passMoves);
    Jump(x86::CondCode::kLE, body);
    if (search.id >= 0) {
      EmitNearCells(n, k, body, after, search);
      return;
    }
    const Mark fast = NewMark();
    const Mark settle = NewMark();
    // A scan comes to `settle` on a 0 and to `edge` on the last cell before the edge; a walk's
    // window may come to `settle` on either.
    const Mark edge = delta == 0 ? NewMark() : settle;
    a_.mov(x86::rsi, kPtr);
    if (std::abs(static_cast<std::int64_t>(n.shift)) <= kWindowStride)
      EmitWindowSearch(n.shift, delta, settle);
    else if (delta == 0)
      EmitUnrolledScan(n.shift, fast, settle);
    Bind(fast);
    if (n.shift > 0) {
      a_.cmp(kPtr, memSize_ - n.shift);
      Jump(x86::CondCode::kG, edge);
    } else {
      a_.cmp(kPtr, -static_cast<std::int64_t>(n.shift));
      Jump(x86::CondCode::kL, edge);
    }
    if (delta != 0) a_.add(Cell(0), delta);
    a_.add(kPtr, n.shift);
    a_.cmp(Cell(0), 0);
    Jump(x86::CondCode::kNE, fast);
    Bind(settle);
    TakeScanMoves(n, k);
    if (delta == 0) {
      Jump(after);
      Later(k, [this, &n, k, edge, body] {
        Bind(edge);
        TakeScanMoves(n, k);
        Jump(body);
      });
      return;
    }
    a_.cmp(Cell(0), 0);
    Jump(x86::CondCode::kE, after);
    Jump(body);
  }

  // The moves of the passes a scan or walk made since the pointer was in rsi: the distance, a
  // multiple of the shift, divided by it exactly (shifted by its factors of two, times the
  // inverse of the rest modulo 2^64), times the moves of a pass. Uses rax, rcx and rdx.
  void TakeScanMoves(const IrNode& n, std::size_t k) {
    a_.mov(x86::rax, kPtr);
    a_.sub(x86::rax, x86::rsi);
    if (n.shift < 0) a_.neg(x86::rax);
    auto odd = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(n.shift)));
    int twos = 0;
    for (; odd % 2 == 0; odd /= 2) ++twos;
    if (twos > 0) a_.shr(x86::rax, twos);
    std::uint64_t inverse = 1;
    if (odd > 1) {
      inverse = odd;  // right in 3 bits; each step doubles them
      for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    }
    // rax times `factor` modulo 2^64.
    const auto times = [&](std::uint64_t factor) {
      const auto f = static_cast<std::int64_t>(factor);
      if (f == 1) return;
      if (FitsInt32(f)) {
        a_.imul(x86::rax, x86::rax, f);
      } else {
        a_.mov(x86::rdx, f);
        a_.imul(x86::rax, x86::rdx);
      }
    };
    if (!counting_) {
      // The passes are not wanted on their own: one product makes their moves.
      times(inverse * static_cast<std::uint64_t>(n.moves));
      a_.sub(kLeft, x86::rax);
      return;
    }
    times(inverse);
    a_.imul(x86::rcx, x86::rax, static_cast<std::int32_t>(n.moves));
    a_.sub(kLeft, x86::rcx);
    a_.add(Counter(k, 1), x86::rax);
  }

  // A scan by one cell, from a cell not 0: the kNear cells it comes to first tested at once, as
  // most scans end there; past them memchr or memrchr at `search` take the rest, which is
  // quicker over long distances than a window at a time. Where those cells are not all on the
  // tape, the passes go one at a time from `body`. Uses rax, rcx, rdx, rsi, xmm0 and xmm1.
  void EmitNearCells(const IrNode& n, std::size_t k, Mark body, Mark after, Mark search) {
    if (n.shift > 0) {
      a_.cmp(kPtr, memSize_ - kNear);
      Jump(x86::CondCode::kG, body);
    } else {
      a_.cmp(kPtr, kNear);
      Jump(x86::CondCode::kL, body);
    }
    // Lane j: cell p + 1 + j forward, p - kNear + j backward.
    a_.movdqu(x86::xmm0, Cells(n.shift > 0 ? 1 : -kNear, 16));
    a_.pxor(x86::xmm1, x86::xmm1);
    a_.pcmpeqb(x86::xmm0, x86::xmm1);
    a_.pmovmskb(x86::ecx, x86::xmm0);
    a_.test(x86::ecx, x86::ecx);
    Jump(x86::CondCode::kZ, search);
    a_.mov(x86::rsi, kPtr);
    if (n.shift > 0) {
      a_.bsf(x86::ecx, x86::ecx);
      a_.lea(kPtr, x86::ptr(kPtr, x86::rcx, 0, 1));
    } else {
      a_.bsr(x86::ecx, x86::ecx);
      a_.lea(kPtr, x86::ptr(kPtr, x86::rcx, 0, -kNear));
    }
    TakeScanMoves(n, k);
    Jump(after);
  }
  static constexpr int kNear = 16;

  // The passes of a scan by more cells than a window holds, eight at a time while the tape has
  // room for eight: one check of the edge and one move of the pointer for the eight. Near the
  // edge, on at `fast`, one pass at a time; at a 0, on at `found`.
  void EmitUnrolledScan(std::int32_t shift, Mark fast, Mark found) {
    constexpr int kPasses = 8;
    const Mark four = NewMark();
    Mark zeroAt[kPasses - 1];  // a 0 found by the first, second or third pass
    Bind(four);
    if (shift > 0) {
      a_.cmp(kPtr, memSize_ - kPasses * static_cast<std::int64_t>(shift));
      Jump(x86::CondCode::kG, fast);
    } else {
      a_.cmp(kPtr, -kPasses * static_cast<std::int64_t>(shift));
      Jump(x86::CondCode::kL, fast);
    }
    for (int i = 1; i < kPasses; ++i) {
      zeroAt[i - 1] = NewMark();
      a_.cmp(Cell(i * static_cast<std::int64_t>(shift)), 0);
      Jump(x86::CondCode::kE, zeroAt[i - 1]);
    }
    a_.add(kPtr, kPasses * shift);
    a_.cmp(Cell(0), 0);
    Jump(x86::CondCode::kNE, four);
    Jump(found);
    for (int i = 1; i < kPasses; ++i) {
      Bind(zeroAt[i - 1]);
      a_.add(kPtr, i * shift);
      Jump(found);
    }
  }

  // The passes of a scan by a few cells, or of a walk, a window of kWindow cells at a time: the
  // cells the passes land on compared at once, the first 0 among them ending the scan at
  // `found`; a walk adds its change to the cells its passes leave, those before the 0, and
  // stores the window back. Where the next window would reach past the tape, a scan goes on one
  // pass at a time from the last cell found non-zero, a walk from `found` at the next cell to
  // test. Uses rax, rcx, rdx and xmm0 to xmm6.
  void EmitWindowSearch(std::int32_t shift, std::uint8_t delta, Mark found) {
    const std::int64_t stride = std::abs(static_cast<std::int64_t>(shift));
    const bool walk = delta != 0;
    // The passes that land in the window, and which cells they are, from the nearest.
    const std::int64_t passes = (kWindow - 1) / stride + 1;
    std::uint32_t lands = 0;
    for (std::int64_t i = 0; i < passes; ++i)
      lands |= 1u << (shift > 0 ? i * stride : kWindow - 1 - i * stride);
    const Mark window = NewMark();
    const Mark hit = NewMark();
    const Mark edge = NewMark();
    a_.pxor(x86::xmm1, x86::xmm1);
    if (walk) {
      // xmm2 and xmm5: the change on the cells the passes leave, in each half.
      std::uint64_t quarter[4] = {0, 0, 0, 0};
      for (int lane = 0; lane < kWindow; ++lane)
        if (lands & (1u << lane)) quarter[lane / 8] |= std::uint64_t{delta} << (lane % 8 * 8);
      for (const auto& [half, low] : {std::pair{x86::xmm2, 0}, std::pair{x86::xmm5, 2}}) {
        a_.mov(x86::rdx, quarter[low]);
        a_.movq(half, x86::rdx);
        a_.mov(x86::rdx, quarter[low + 1]);
        a_.movq(x86::xmm3, x86::rdx);
        a_.punpcklqdq(half, x86::xmm3);
      }
    }
    // rax: the cell the next pass lands on; a walk's first pass leaves the cell it is on.
    a_.lea(x86::rax, x86::ptr(kPtr, walk ? 0 : shift));
    Bind(window);
    const auto first = static_cast<std::int32_t>(shift > 0 ? 0 : 1 - kWindow);
    const x86::Mem low = x86::xmmword_ptr(kTape, x86::rax, 0, first);
    const x86::Mem high = x86::xmmword_ptr(kTape, x86::rax, 0, first + 16);
    // A walk's passes also move on from their cells: the next cell to test must be on the tape.
    const std::int64_t reach = walk ? stride * passes : kWindow - 1;
    if (shift > 0) {
      a_.cmp(x86::rax, memSize_ - reach);
      Jump(x86::CondCode::kG, edge);
    } else {
      a_.cmp(x86::rax, reach);
      Jump(x86::CondCode::kL, edge);
    }
    // The halves in xmm0 and xmm6, their zeros' lanes in ecx.
    a_.movdqu(x86::xmm0, low);
    a_.movdqu(x86::xmm6, high);
    a_.movdqa(x86::xmm3, x86::xmm0);
    a_.movdqa(x86::xmm4, x86::xmm6);
    a_.pcmpeqb(x86::xmm3, x86::xmm1);
    a_.pcmpeqb(x86::xmm4, x86::xmm1);
    a_.pmovmskb(x86::ecx, x86::xmm3);
    a_.pmovmskb(x86::edx, x86::xmm4);
    a_.shl(x86::edx, 16);
    a_.or_(x86::ecx, x86::edx);
    a_.and_(x86::ecx, lands);
    Jump(x86::CondCode::kNZ, hit);
    if (walk) {
      a_.paddb(x86::xmm0, x86::xmm2);
      a_.paddb(x86::xmm6, x86::xmm5);
      a_.movdqu(low, x86::xmm0);
      a_.movdqu(high, x86::xmm6);
    }
    a_.add(x86::rax, shift * passes);
    Jump(window);
    Bind(hit);
    if (shift > 0)
      a_.bsf(x86::ecx, x86::ecx);
    else
      a_.bsr(x86::ecx, x86::ecx);
    if (walk) {
      // The cells before the 0 (forward: lanes below it; backward: above it) take the change.
      a_.mov(x86::rdx, reinterpret_cast<std::uint64_t>(kLaneMasks.data() +
                                                       (shift > 0 ? kWindow : 2 * kWindow - 1)));
      a_.sub(x86::rdx, x86::rcx);
      a_.movdqu(x86::xmm3, x86::xmmword_ptr(x86::rdx));
      a_.movdqu(x86::xmm4, x86::xmmword_ptr(x86::rdx, 16));
      a_.pand(x86::xmm3, x86::xmm2);
      a_.pand(x86::xmm4, x86::xmm5);
      a_.paddb(x86::xmm0, x86::xmm3);
      a_.paddb(x86::xmm6, x86::xmm4);
      a_.movdqu(low, x86::xmm0);
      a_.movdqu(high, x86::xmm6);
    }
    a_.lea(kPtr, x86::ptr(x86::rax, x86::rcx, 0, first));
    Jump(found);
    Bind(edge);
    if (walk) {
      a_.mov(kPtr, x86::rax);
      Jump(found);
    } else {
      a_.lea(kPtr, x86::ptr(x86::rax, -shift));
    }
  }
  // The cells of a window, in two halves of sixteen.
  static constexpr int kWindow = 32;
  // Thirty-two lanes on, thirty-two off, thirty-two on: read from 32 - f, the lanes below f;
  // from 63 - f, the lanes above f.
  static constexpr auto kLaneMasks = [] {
    std::array<std::uint8_t, 3 * kWindow> masks{};
    for (int i = 0; i < 3 * kWindow; ++i) masks[i] = i / kWindow == 1 ? 0 : 0xFF;
    return masks;
  }();
  static constexpr std::int64_t kWindowStride = 5;

  // The rest of a scan by one cell: the passes up to the 0 that memchr or memrchr finds, when
  // they fit before the stop; else, or when every cell up to the tape's edge is non-zero, the
  // passes that fit and reach no further than the edge, leaving the next one to the steps.
  void EmitSearch(const IrNode& n, std::size_t k, std::int32_t bodyStep, Mark after) {
    const Mark none = NewMark();
    const Mark partial = NewMark();
    if (n.shift == 1) {
      // The cells after the pointer up to the last one.
      a_.lea(x86::rdi, x86::ptr(kTape, kPtr, 0, 1));
      a_.mov(x86::rdx, memSize_);
      a_.sub(x86::rdx, kPtr);
      Jump(x86::CondCode::kZ, none);
      a_.mov(x86::rax, reinterpret_cast<std::uint64_t>(static_cast<Find>(&::memchr)));
    } else {
      // The cells before the pointer.
      a_.mov(x86::rdi, kTape);
      a_.mov(x86::rdx, kPtr);
      a_.test(x86::rdx, x86::rdx);
      Jump(x86::CondCode::kZ, none);
      a_.mov(x86::rax, reinterpret_cast<std::uint64_t>(static_cast<Find>(&::memrchr)));
    }
    a_.xor_(x86::esi, x86::esi);
    a_.call(x86::rax);
    a_.test(x86::rax, x86::rax);
    Jump(x86::CondCode::kZ, none);
    // rcx: the passes to the 0, all of them when their moves fit.
    a_.sub(x86::rax, kTape);
    a_.mov(x86::rcx, x86::rax);
    a_.sub(x86::rcx, kPtr);
    if (n.shift == -1) a_.neg(x86::rcx);
    a_.imul(x86::rdx, x86::rcx, static_cast<std::int32_t>(n.moves));
    a_.cmp(kLeft, x86::rdx);
    Jump(x86::CondCode::kLE, partial);
    a_.sub(kLeft, x86::rdx);
    if (counting_) a_.add(Counter(k, 1), x86::rcx);
    a_.mov(kPtr, x86::rax);
    Jump(after);
    Bind(none);
    if (n.shift == 1) {
      a_.mov(x86::rcx, memSize_);
      a_.sub(x86::rcx, kPtr);
    } else {
      a_.mov(x86::rcx, kPtr);
    }
    Bind(partial);
    PassesBeforeStop(n.moves);
    a_.cmp(x86::rcx, x86::rax);
    a_.cmova(x86::rcx, x86::rax);
    a_.imul(x86::rdx, x86::rcx, static_cast<std::int32_t>(n.moves));
    a_.sub(kLeft, x86::rdx);
    if (counting_) a_.add(Counter(k, 1), x86::rcx);
    if (n.shift == 1)
      a_.add(kPtr, x86::rcx);
    else
      a_.sub(kPtr, x86::rcx);
    Jump(Exit(bodyStep));
  }

  static constexpr int kPassesBeforeSearch = 8;
  // memchr and memrchr are called straight from the code, with no length of 0.
  using Find = const void* (*)(const void*, int, std::size_t);

  x86::Assembler& a_;
  const ProgramIR& ir_;
  const StretchPlans& plans_;
  const std::vector<IrSpan>& checked_;
  const std::int64_t memSize_;
  const std::vector<std::int32_t>& watched_;
  const bool counting_;
  std::vector<bool> enterable_;    // per node
  std::vector<bool> reentry_;      // per node: a folded loop's body or end, bound with the loop
  std::vector<Mark> closedEntry_;  // per closed loop: its loop start done, the counter not 0
  std::vector<Mark> withCell_;     // per block that takes its first cell in al: that way in
  std::vector<Mark> nonZero_;      // per scan: the way in when its cell is known not to be 0
  Mark epilogue_{-1};
  std::vector<MarkState> marks_;
  std::vector<std::vector<DescentRow>>& tables_;
  // The last jump emitted, when it is always taken to a mark not bound yet: where it begins
  // and ends.
  struct {
    std::int32_t mark = -1;
    std::int32_t start = -1;
    std::int32_t end = -1;
  } trailingJump_;
  struct ExitStub {
    Mark mark;
    std::int32_t step;
    Reason reason;
    std::int64_t addBack;
    std::int64_t ptr;
  };
  std::vector<ExitStub> exits_;
  // By a hash of their keys, the ways out made last (their index, or -1).
  std::vector<std::int32_t> recentExits_ = std::vector<std::int32_t>(1024, -1);
  // The block just emitted left the cell its loop bracket tests in al.
  bool testedInAl_ = false;
  std::vector<Accumulator> accumulators_;
  // While a shifting loop's passes go, the inputs each pass finds in their registers: the pass
  // before stored them as it read them, a pass's shift away.
  std::vector<bool> keptInputs_;
  std::vector<std::pair<std::size_t, std::function<void()>>> later_;
  // Where each piece of the code left for later begins, and its node.
  std::vector<std::pair<std::int32_t, std::size_t>> pieces_;
  const CarriedPass* carried_ = nullptr;
  // While a shifting loop's passes are emitted: the cells (from the pointer where a pass begins)
  // whose 0 the next pass overwrites, which a pass does not store.
  std::vector<std::int64_t> deferred_;
  // Of a loop end that never goes back, where a run that begins there enters; else -1.
  std::vector<Mark> entry_;
};

// For profiling the native code: appends to /tmp/perf-PID.map, where perf looks for the symbols
// of code made at run time, a symbol per node named by its kind and the program position where
// it begins ("tw:scan@179"); the ways out and the epilogue after the last node are "tw:exits".
void WritePerfMap(const std::uint8_t* code, std::size_t size, const ProgramIR& ir,
                  const std::vector<std::int32_t>& positions, const Emitter& emitter) {
  static constexpr const char* kKinds[] = {"block",  "open",  "close", "linear", "scan",
                                           "output", "exact", "stop",  "end",    "folded"};
  static_assert(std::size(kKinds) == static_cast<std::size_t>(Kind::Gone) + 1);
  // Code offset and node; after the last node, the epilogue and the ways out.
  constexpr std::size_t kExits = ~std::size_t{0};
  std::vector<std::pair<std::int32_t, std::size_t>> starts;
  for (std::size_t k = 0; k < ir.nodes.size(); ++k)
    if (emitter.Offset(k) >= 0) starts.emplace_back(emitter.Offset(k), k);
  starts.insert(starts.end(), emitter.Pieces().begin(), emitter.Pieces().end());
  starts.emplace_back(emitter.EpilogueOffset(), kExits);
  std::sort(starts.begin(), starts.end());
  const std::string path = "/tmp/perf-" + std::to_string(getpid()) + ".map";
  // Never through a link another user left there.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  FILE* out = fdopen(fd, "a");
  if (!out) {
    close(fd);
    return;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(code);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const auto from = static_cast<std::size_t>(starts[i].first);
    const std::size_t to =
        i + 1 < starts.size() ? static_cast<std::size_t>(starts[i + 1].first) : size;
    if (to <= from) continue;
    std::fprintf(out, "%zx %zx ", static_cast<std::size_t>(base + from), to - from);
    if (starts[i].second == kExits) {
      std::fprintf(out, "tw:exits\n");
    } else {
      const IrNode& n = ir.nodes[starts[i].second];
      std::fprintf(out, "tw:%s@%d\n", kKinds[static_cast<int>(n.kind)],
                   positions[static_cast<std::size_t>(n.step)]);
    }
  }
  std::fclose(out);
}

#endif

}  // namespace

struct NativeProgram::Impl {
#ifdef TW_NATIVE
  JitRuntime runtime;
#endif
  // `fast` leaves out the tape checks that the nodes on the way to a node have made
  // (ProgramIR::CheckedSpans). Only steps done one by one that wrapped the pointer can make a
  // run begin where those cells are off the tape; such a run enters `plain`, which makes every
  // check, made the first time one needs it.
  NativeCode fast;
  NativeCode plain;
  bool plainTried = false;
  StretchPlans plans;  // both forms'

  std::vector<std::int32_t> watched;
  bool counting = false;
  // When counting: for each step inside a block, the block's node (else -1), to count the runs
  // a block did before it left there.
  std::vector<std::int32_t> blockOf;
};

#ifdef TW_NATIVE
namespace {

// Emits `program` into `out`, leaving out the tape checks that `checked` (per node) covers; false
// when the code cannot be made.
bool MakeCode(JitRuntime& runtime, NativeCode& out, const CompiledProgram& program,
              const StretchPlans& plans, const StepContext& ctx, const std::vector<IrSpan>& checked,
              const std::vector<std::int32_t>& watched, bool counting) {
  const ProgramIR& ir = program.ir;
  CodeHolder code;
  FlagErrors errors;
  if (code.init(runtime.environment()) != kErrorOk) return false;
  code.setErrorHandler(&errors);
  x86::Assembler a(&code);
  Emitter emitter(a, ir, plans, checked, ctx, watched, counting, out.descentTables);
  if (!emitter.Emit() || errors.failed) return false;
  NativeFn fn = nullptr;
  if (runtime.add(&fn, &code) != kErrorOk || !fn) return false;
  out.fn = fn;
  if (std::getenv("TW_PERF_MAP"))
    WritePerfMap(reinterpret_cast<const std::uint8_t*>(fn), code.codeSize(), ir, program.positions,
                 emitter);
  out.entries.assign(program.code.size(), NativeEntry{});
  const auto* base = reinterpret_cast<const std::uint8_t*>(fn);
  for (std::size_t k = 0; k < ir.nodes.size(); ++k)
    if (emitter.Enterable()[k])
      out.entries[static_cast<std::size_t>(ir.nodes[k].step)] = {base + emitter.EntryOffset(k),
                                                                 checked[k]};
  return true;
}

}  // namespace
#endif

NativeProgram::NativeProgram() = default;
NativeProgram::~NativeProgram() {
  Clear();
}

void NativeProgram::Clear() {
#ifdef TW_NATIVE
  if (impl_)
    for (const NativeCode* code : {&impl_->fast, &impl_->plain})
      if (code->fn) impl_->runtime.release(code->fn);
#endif
  // The runtime keeps its pages and the table its capacity: only dropping them gives the
  // memory back.
  impl_.reset();
}

bool NativeProgram::Ready() const {
  return impl_ && impl_->fast.fn;
}

bool NativeProgram::Compile(const CompiledProgram& program, const StepContext& ctx,
                            const std::vector<std::int32_t>& watched, bool counting) {
  Clear();
#ifdef TW_NATIVE
  try {
    impl_ = std::make_unique<Impl>();
    impl_->watched = watched;
    impl_->counting = counting;
    const ProgramIR& ir = program.ir;
    impl_->plans = ir.Plans();
    if (!MakeCode(impl_->runtime, impl_->fast, program, impl_->plans, ctx, ir.CheckedSpans(),
                  watched, counting))
      return false;
    if (counting) {
      impl_->blockOf.assign(program.code.size(), -1);
      for (std::size_t k = 0; k < ir.nodes.size(); ++k) {
        const IrNode& n = ir.nodes[k];
        if (n.kind != IrNode::Kind::Block) continue;
        for (std::int32_t s = n.step + 1; s < n.step + n.steps; ++s)
          impl_->blockOf[static_cast<std::size_t>(s)] = static_cast<std::int32_t>(k);
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
#else
  (void)program;
  (void)ctx;
  (void)watched;
  (void)counting;
  return false;
#endif
}

WatchedRun NativeProgram::Run(MachineState& m, const CompiledProgram& program,
                              const StepContext& ctx, MachineHooks& hooks, std::int64_t stopAtMoves,
                              const std::vector<Watch>& watches, ProfileTally* tally) const {
  const auto length = static_cast<std::int32_t>(m.ProgramText.size());
  WatchCheck check(watches);
  // One step of ExecuteStep, the watches compared after it as RunWatched compares them.
  const auto step = [&]() -> WatchedRun {
    check.Before(m);
    const StepResult r =
        tally ? CountedStep(m, ctx, hooks, program, *tally) : ExecuteStep(m, ctx, hooks);
    if (r.end != StepEnd::Continue && r.end != StepEnd::Output) return {r, std::nullopt};
    return {r, check.After(m)};
  };
  const auto over = [&](const WatchedRun& w) {
    return w.hit || w.step.end != StepEnd::Continue || m.Moves >= stopAtMoves || m.InstrPos < 1 ||
           m.InstrPos > length;
  };
  // The run resumes from a stop it paused at by executing it; arriving at one again returns.
  if (const std::int32_t idx = program.IndexAt(m.InstrPos);
      idx >= 0 && program.code[static_cast<std::size_t>(idx)].code == CompiledProgram::Code::Stop) {
    const WatchedRun w = step();
    if (over(w)) return w;
  }
  // The code that checks every block, made the first time a run needs it (null when it cannot
  // be made: the steps go one by one then).
  const auto plain = [&]() -> const NativeCode* {
#ifdef TW_NATIVE
    if (!std::exchange(impl_->plainTried, true)) {
      try {
        if (!MakeCode(impl_->runtime, impl_->plain, program, impl_->plans, ctx,
                      std::vector<IrSpan>(program.ir.nodes.size()), impl_->watched,
                      impl_->counting))
          impl_->plain = NativeCode();
      } catch (const std::bad_alloc&) {
        impl_->plain = NativeCode();
      }
    }
#endif
    return impl_->plain.fn ? &impl_->plain : nullptr;
  };
  Frame frame;
  // Steps done one by one: after many of them the run returns, at a step boundary, so that a
  // caller that looks at the clock between returns sees the slowdown.
  std::int32_t steps = 0;
  for (;;) {
    const std::int32_t idx = program.IndexAt(m.InstrPos);
    const NativeCode* code = &impl_->fast;
    const NativeEntry* entry = idx >= 0 ? &code->entries[static_cast<std::size_t>(idx)] : nullptr;
    // Where the pointer has wrapped, the cells the fast code takes as checked from here may be
    // off the tape.
    if (entry && entry->code &&
        (m.CellPtr + entry->checked.lo < 0 || m.CellPtr + entry->checked.hi > ctx.memSize)) {
      code = plain();
      entry = code ? &code->entries[static_cast<std::size_t>(idx)] : nullptr;
    }
    if (entry && entry->code && m.Moves < stopAtMoves) {
      frame.tape = m.Tape.data();
      frame.p = m.CellPtr;
      frame.remaining = stopAtMoves - m.Moves;
      frame.outLength = 0;
      frame.counts = tally ? tally->nodes.data() : nullptr;
      const std::uint64_t result = code->fn(&frame, entry->code);
      m.CellPtr = static_cast<std::int32_t>(frame.p);
      m.Moves = stopAtMoves - frame.remaining;
      const auto left = static_cast<std::size_t>(result >> 2);
      m.InstrPos = program.positions[left];
      // Left in the middle of a block (a run that may be fatal): its runs before there are done.
      if (tally && left < impl_->blockOf.size() && impl_->blockOf[left] >= 0) {
        const IrNode& n = program.ir.nodes[static_cast<std::size_t>(impl_->blockOf[left])];
        for (auto s = static_cast<std::size_t>(n.step); s < left; ++s) ++tally->entries[s];
      }
      const Reason reason = static_cast<Reason>(result & 3);
      for (std::uint64_t i = 0; i < frame.outLength; ++i)
        if (!hooks.OutputChar(frame.out[i])) return {{StepEnd::Stopped}, std::nullopt};
      if (reason == kResume) continue;
      const StepResult handed{frame.outLength > 0 ? StepEnd::Output : StepEnd::Continue};
      if (reason == kEnd || reason == kStop || frame.outLength > 0) return {handed, std::nullopt};
    }
    // The step-exact path, one step at a time up to the stop, a result, or a node's entry.
    const WatchedRun w = step();
    if (over(w) || ++steps == kStepsBeforeReturn) return w;
  }
}

void FreeRunEngine::Compile(const MachineState& m, const StepContext& ctx,
                            const std::vector<std::int32_t>& stops, NativeWhen when,
                            const std::vector<Watch>& watches) {
  Clear();
  program_.Compile(m, ctx, stops);
  if (tally_) tally_->Attach(program_);
  stops_ = stops;
  std::sort(stops_.begin(), stops_.end());
  // A watch beyond the tape never fires.
  for (const Watch& w : watches)
    if (w.cell >= 0 && static_cast<std::size_t>(w.cell) < m.Tape.size()) watches_.push_back(w);
  const std::size_t steps = program_.code.size();
  // The pointer moves in nearly every node: a pointer watch leaves every step to ExecuteStep.
  const bool watchesPointer =
      std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) { return w.pointer; });
  if (preferred_ != Engine::Native || steps > kNativeStepLimit || watchesPointer) return;
  if (when == NativeWhen::AtOnce)
    native_.Compile(program_, ctx, WatchedCells(), tally_ != nullptr);
  else
    nativeFrom_ = m.Moves + static_cast<std::int64_t>(steps) *
                                (watches_.empty() ? kMovesPerStepBeforeNative
                                                  : kMovesPerStepBeforeNativeWatched);
}

void FreeRunEngine::Clear() {
  // The nodes' counts go to the entries, which stay the same in the next compile.
  if (tally_) tally_->Fold(program_);
  program_.Clear();
  native_.Clear();
  nativeFrom_ = kNoStop;
  stops_.clear();
  watches_.clear();
}

std::vector<std::int32_t> FreeRunEngine::WatchedCells() const {
  std::vector<std::int32_t> cells;
  for (const Watch& w : watches_)
    if (!w.pointer) cells.push_back(w.cell);
  return cells;
}

WatchedRun FreeRunEngine::RunUntil(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                                   std::int64_t stopAtMoves) {
  if (nativeFrom_ != kNoStop && m.Moves >= nativeFrom_) {
    nativeFrom_ = kNoStop;
    native_.Compile(program_, ctx, WatchedCells(), tally_ != nullptr);
  }
  if (native_.Ready()) return native_.Run(m, program_, ctx, hooks, stopAtMoves, watches_, tally_);
  // Returns where the native code is due, as any step boundary may be returned at.
  const std::int64_t stop = std::min(stopAtMoves, nativeFrom_);
  if (tally_) return RunCounted(m, ctx, hooks, stop);
  if (!watches_.empty()) return RunWatched(m, ctx, hooks, stop, stops_, watches_);
  return {RunFree(m, program_, ctx, hooks, stop), std::nullopt};
}

WatchedRun FreeRunEngine::RunCounted(MachineState& m, const StepContext& ctx, MachineHooks& hooks,
                                     std::int64_t stopAtMoves) {
  if (watches_.empty())
    return {RunFreeCounted(m, program_, ctx, hooks, stopAtMoves, *tally_), std::nullopt};
  // The watches are compared after every step, so the steps go one at a time: a watched run
  // told to stop after the next move returns after one step. Comments before the step are
  // skipped first, so that the step's moves are counted where it began.
  const std::int32_t length = static_cast<std::int32_t>(m.ProgramText.size());
  if (m.InstrPos >= 1 && m.InstrPos <= length &&
      ctx.ops(m.ProgramText[static_cast<std::size_t>(m.InstrPos) - 1]) == Op::None)
    return {CountedStep(m, ctx, hooks, program_, *tally_), std::nullopt};
  const std::int32_t pos = m.InstrPos;
  const std::int64_t before = m.Moves;
  const WatchedRun run = RunWatched(m, ctx, hooks, before + 1, stops_, watches_);
  tally_->CountStep(program_, pos, m.Moves - before);
  return run;
}

StepResult FreeRunEngine::Step(MachineState& m, const StepContext& ctx, MachineHooks& hooks) {
  if (!tally_) return ExecuteStep(m, ctx, hooks);
  return CountedStep(m, ctx, hooks, program_, *tally_);
}

void FreeRunEngine::CountStep(std::int32_t pos, std::int64_t moves) {
  if (tally_) tally_->CountStep(program_, pos, moves);
}

ExecutionCounts FreeRunEngine::Counts() {
  if (!tally_) return {};
  return tally_->Counts(program_);
}

}  // namespace tw
