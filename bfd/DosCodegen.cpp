#include "bfd/DosCodegen.h"

#include <cstdlib>
#include <stdexcept>

namespace bfd {

namespace {

constexpr std::uint32_t kOrigin = 0x100;    // a .com program is loaded at offset 100h
constexpr std::uint32_t kStackBytes = 512;  // DOS and the BIOS push onto our stack
constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kLineBytes = 128;  // a console line, as DOS's own line input takes

enum class OpKind { Add, Move, Output, Input, LoopStart, LoopEnd, Clear };

struct Op {
  OpKind kind;
  long long arg = 0;  // Add: net change mod 256; Move: net cells to the right
};

bool IsCommand(char c) {
  switch (c) {
    case '+':
    case '-':
    case '>':
    case '<':
    case '.':
    case ',':
    case '[':
    case ']':
      return true;
    default:
      return false;
  }
}

// The commands with runs of + - and of > < folded into one step each, and [-] / [+] (any
// loop whose body is one odd change) into a store of zero: with 8-bit wrapping cells such a
// loop always ends at zero.
std::vector<Op> Parse(std::string_view source) {
  std::vector<Op> ops;
  std::size_t i = 0;
  auto nextCommand = [&](std::size_t from) {
    while (from < source.size() && !IsCommand(source[from])) ++from;
    return from;
  };
  for (i = nextCommand(0); i < source.size(); i = nextCommand(i)) {
    const char c = source[i];
    if (c == '+' || c == '-') {
      long long delta = 0;
      while (i < source.size() && (source[i] == '+' || source[i] == '-')) {
        delta += source[i] == '+' ? 1 : -1;
        i = nextCommand(i + 1);
      }
      delta = ((delta % 256) + 256) % 256;
      if (delta != 0) ops.push_back({OpKind::Add, delta});
    } else if (c == '>' || c == '<') {
      long long net = 0;
      while (i < source.size() && (source[i] == '>' || source[i] == '<')) {
        net += source[i] == '>' ? 1 : -1;
        i = nextCommand(i + 1);
      }
      if (net != 0) ops.push_back({OpKind::Move, net});
    } else {
      ++i;
      if (c == '.') ops.push_back({OpKind::Output});
      if (c == ',') ops.push_back({OpKind::Input});
      if (c == '[') ops.push_back({OpKind::LoopStart});
      if (c == ']') {
        const std::size_t n = ops.size();
        if (n >= 2 && ops[n - 2].kind == OpKind::LoopStart && ops[n - 1].kind == OpKind::Add &&
            ops[n - 1].arg % 2 == 1) {
          ops.resize(n - 2);
          ops.push_back({OpKind::Clear});
        } else {
          ops.push_back({OpKind::LoopEnd});
        }
      }
    }
  }
  return ops;
}

// A tiny 8086 assembler: bytes at 100h, labels, and the jumps and addresses that refer to them.
class Assembler {
 public:
  struct Label {
    int id;
  };

  Label NewLabel() {
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size() - 1)};
  }
  void Bind(Label l) { labels_[static_cast<std::size_t>(l.id)] = Here(); }
  std::uint32_t Here() const { return kOrigin + static_cast<std::uint32_t>(code_.size()); }
  bool IsBound(Label l) const { return labels_[static_cast<std::size_t>(l.id)] >= 0; }
  long Address(Label l) const { return labels_[static_cast<std::size_t>(l.id)]; }

  void B(std::initializer_list<int> bytes) {
    for (int b : bytes) code_.push_back(static_cast<std::uint8_t>(b));
  }
  void W(std::uint32_t word) {
    B({static_cast<int>(word & 0xFF), static_cast<int>((word >> 8) & 0xFF)});
  }

  // Jumps and calls are relative to the end of their own instruction.
  void Rel8(Label l) { Fix(l, Kind::Rel8); }
  void Rel16(Label l) { Fix(l, Kind::Rel16); }
  void Abs16(Label l) { Fix(l, Kind::Abs16); }

  std::vector<std::uint8_t> Finish() {
    for (const auto& f : fixes_) {
      const long target = labels_[static_cast<std::size_t>(f.label)];
      if (target < 0) throw std::logic_error("unbound label");
      const long end = static_cast<long>(kOrigin + f.at) + (f.kind == Kind::Rel8 ? 1 : 2);
      long value = f.kind == Kind::Abs16 ? target : target - end;
      if (f.kind == Kind::Rel8) {
        if (value < -128 || value > 127) throw std::logic_error("short jump out of range");
        code_[f.at] = static_cast<std::uint8_t>(value & 0xFF);
      } else {
        value &= 0xFFFF;
        code_[f.at] = static_cast<std::uint8_t>(value & 0xFF);
        code_[f.at + 1] = static_cast<std::uint8_t>(value >> 8);
      }
    }
    return code_;
  }

 private:
  enum class Kind { Rel8, Rel16, Abs16 };
  struct Fixup {
    std::size_t at;
    int label;
    Kind kind;
  };
  void Fix(Label l, Kind kind) {
    fixes_.push_back({code_.size(), l.id, kind});
    if (kind == Kind::Rel8)
      B({0});
    else
      B({0, 0});
  }

  std::vector<std::uint8_t> code_;
  std::vector<long> labels_;
  std::vector<Fixup> fixes_;
};

std::uint32_t MoveDistance(long long net, std::uint32_t cells, bool& toRight) {
  const long long size = cells;
  const long long right = ((net % size) + size) % size;
  // The shorter way round; both land on the same cell.
  toRight = right <= size / 2;
  return static_cast<std::uint32_t>(toRight ? right : size - right);
}

// The bytes an op takes; a loop's jumps are short (rel8) unless `longJump` says otherwise.
std::size_t OpSize(const Op& op, std::uint32_t cells, bool longJump) {
  switch (op.kind) {
    case OpKind::Add:
      return op.arg == 1 || op.arg == 255 ? 2 : 3;
    case OpKind::Clear:
      return 3;
    case OpKind::Move: {
      bool toRight = true;
      const std::uint32_t k = MoveDistance(op.arg, cells, toRight);
      if (k == 0) return 0;
      return (k <= 2 ? k : k <= 127 ? 3 : 4) + 2;
    }
    case OpKind::Output:
    case OpKind::Input:
      return 3;
    case OpKind::LoopStart:
      return longJump ? 3 : 2;
    case OpKind::LoopEnd:
      return 3 + (longJump ? 5 : 2);
  }
  return 0;
}

// For each loop (indexed by the op of its "["), whether its jumps need the near form. Starts
// with every jump short and widens those out of reach until nothing changes; widening only
// makes code longer, so this ends.
std::vector<bool> LongLoops(const std::vector<Op>& ops, std::uint32_t cells) {
  std::vector<std::size_t> partner(ops.size(), 0);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == OpKind::LoopStart) open.push_back(i);
    if (ops[i].kind == OpKind::LoopEnd) {
      partner[i] = open.back();
      partner[open.back()] = i;
      open.pop_back();
    }
  }
  std::vector<bool> isLong(ops.size(), false);
  std::vector<std::size_t> offset(ops.size() + 1, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const bool wide = ops[i].kind == OpKind::LoopEnd ? isLong[partner[i]] : isLong[i];
      offset[i + 1] = offset[i] + OpSize(ops[i], cells, wide);
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
      if (ops[i].kind != OpKind::LoopStart || isLong[i]) continue;
      const std::size_t body = offset[partner[i]] - offset[i + 1];
      // Forward: from the end of "[" over the body; back: from the end of "]" to the body.
      if (body > 127 || body + 5 > 128) {
        isLong[i] = true;
        changed = true;
      }
    }
  }
  return isLong;
}

// DI holds the address of the current cell throughout, BP the tape's start (for the wrap).
std::vector<std::uint8_t> Generate(const std::vector<Op>& ops, int tapeBits) {
  const std::uint32_t cells = 1u << tapeBits;
  const std::uint32_t tape = kSegmentBytes - cells;
  const std::vector<bool> longLoop = LongLoops(ops, cells);
  Assembler a;
  const auto output = a.NewLabel();
  const auto input = a.NewLabel();
  const auto consoleIn = a.NewLabel();
  const auto consoleOut = a.NewLabel();
  const auto afterCr = a.NewLabel();
  const auto linePos = a.NewLabel();
  const auto lineEnd = a.NewLabel();
  const auto lineBuffer = a.NewLabel();
  const auto crByte = a.NewLabel();
  const auto noMemory = a.NewLabel();

  // Start-up: the whole 64K segment must be ours, since the tape ends at its top.
  const auto memoryOk = a.NewLabel();
  a.B({0xFC});                     // cld
  a.B({0xA1, 0x02, 0x00});         // mov ax,[2]       first segment past our memory (PSP)
  a.B({0x8C, 0xCB});               // mov bx,cs
  a.B({0x29, 0xD8});               // sub ax,bx
  a.B({0x3D, 0x00, 0x10});         // cmp ax,1000h     64K in paragraphs
  a.B({0x73}), a.Rel8(memoryOk);   // jae memoryOk
  a.B({0xBA}), a.Abs16(noMemory);  // mov dx,noMemory
  a.B({0xB4, 0x09, 0xCD, 0x21});   // mov ah,9 / int 21h
  a.B({0xB8, 0x01, 0x4C});         // mov ax,4C01h
  a.B({0xCD, 0x21});               // int 21h
  a.Bind(memoryOk);
  a.B({0xBC}), a.W(tape);  // mov sp,tape      the stack lies below the tape

  // Remember whether standard input and output are the console (IOCTL device information:
  // bit 7 a device, bit 0 console input, bit 1 console output).
  for (int handle = 0; handle < 2; ++handle) {
    const auto skip = a.NewLabel();
    const int bits = handle == 0 ? 0x81 : 0x82;
    a.B({0xB8, 0x00, 0x44});    // mov ax,4400h
    a.B({0xBB, handle, 0x00});  // mov bx,handle
    a.B({0xCD, 0x21});          // int 21h
    a.B({0x72}), a.Rel8(skip);  // jc skip
    a.B({0x80, 0xE2, bits});    // and dl,bits
    a.B({0x80, 0xFA, bits});    // cmp dl,bits
    a.B({0x75}), a.Rel8(skip);  // jne skip
    // mov byte [flag],1
    a.B({0xC6, 0x06}), a.Abs16(handle == 0 ? consoleIn : consoleOut), a.B({0x01});
    a.Bind(skip);
  }

  // DOS does not clear the memory beyond the image.
  a.B({0xBF}), a.W(tape);       // mov di,tape
  a.B({0xB9}), a.W(cells / 2);  // mov cx,cells/2
  a.B({0x31, 0xC0});            // xor ax,ax
  a.B({0xF3, 0xAB});            // rep stosw
  a.B({0xBF}), a.W(tape);       // mov di,tape
  a.B({0xBD}), a.W(tape);       // mov bp,tape

  struct Loop {
    Assembler::Label body;
    Assembler::Label test;
    bool isLong;
  };
  std::vector<Loop> loops;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    const std::uint32_t before = a.Here();
    bool wide = longLoop[i];
    switch (op.kind) {
      case OpKind::Add:
        if (op.arg == 1)
          a.B({0xFE, 0x05});  // inc byte [di]
        else if (op.arg == 255)
          a.B({0xFE, 0x0D});  // dec byte [di]
        else
          a.B({0x80, 0x05, static_cast<int>(op.arg)});  // add byte [di],n
        break;
      case OpKind::Clear:
        a.B({0xC6, 0x05, 0x00});  // mov byte [di],0
        break;
      case OpKind::Move: {
        bool toRight = true;
        const std::uint32_t k = MoveDistance(op.arg, cells, toRight);
        if (k == 0) break;
        if (k <= 2) {
          for (std::uint32_t j = 0; j < k; ++j) a.B({toRight ? 0x47 : 0x4F});  // inc/dec di
        } else if (k <= 127) {
          a.B({0x83, toRight ? 0xC7 : 0xEF, static_cast<int>(k)});  // add/sub di,k
        } else {
          a.B({0x81, toRight ? 0xC7 : 0xEF}), a.W(k);
        }
        a.B({0x09, 0xEF});  // or di,bp
        break;
      }
      case OpKind::Output:
        a.B({0xE8}), a.Rel16(output);  // call output
        break;
      case OpKind::Input:
        a.B({0xE8}), a.Rel16(input);  // call input
        break;
      case OpKind::LoopStart: {
        // The test sits at the loop's end, so one test and one jump run per round.
        Loop loop{a.NewLabel(), a.NewLabel(), longLoop[i]};
        if (loop.isLong)
          a.B({0xE9}), a.Rel16(loop.test);  // jmp test
        else
          a.B({0xEB}), a.Rel8(loop.test);
        a.Bind(loop.body);
        loops.push_back(loop);
        break;
      }
      case OpKind::LoopEnd: {
        const Loop loop = loops.back();
        loops.pop_back();
        wide = loop.isLong;
        a.Bind(loop.test);
        a.B({0x80, 0x3D, 0x00});  // cmp byte [di],0
        if (loop.isLong) {
          a.B({0x74, 0x03});                // jz past the jump
          a.B({0xE9}), a.Rel16(loop.body);  // jmp body
        } else {
          a.B({0x75}), a.Rel8(loop.body);  // jnz body
        }
        break;
      }
    }
    if (a.Here() - before != OpSize(op, cells, wide))
      throw std::logic_error("op size estimate is wrong");
  }
  a.B({0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov ax,4C00h / int 21h

  // output: writes the cell; on the console an LF goes out as CR LF.
  {
    const auto raw = a.NewLabel();
    const auto write1 = a.NewLabel();
    a.Bind(output);
    a.B({0x80, 0x3D, 0x0A});                              // cmp byte [di],0Ah
    a.B({0x75}), a.Rel8(raw);                             // jne raw
    a.B({0x80, 0x3E}), a.Abs16(consoleOut), a.B({0x00});  // cmp byte [consoleOut],0
    a.B({0x74}), a.Rel8(raw);                             // je raw
    a.B({0xBA}), a.Abs16(crByte);                         // mov dx,crByte
    a.B({0xE8}), a.Rel16(write1);                         // call write1
    a.Bind(raw);
    a.B({0x89, 0xFA});  // mov dx,di
    a.Bind(write1);
    a.B({0xB4, 0x40});        // mov ah,40h
    a.B({0xBB, 0x01, 0x00});  // mov bx,1
    a.B({0xB9, 0x01, 0x00});  // mov cx,1
    a.B({0xCD, 0x21});        // int 21h
    a.B({0xC3});              // ret
  }

  // input: reads one byte into the cell; at the end of input the cell keeps its value.
  // A file (or any device but the console) is read a byte at a time, unchanged. The console is
  // read a line at a time, so that DOS offers its line editing; Enter arrives as LF (DOS gives
  // CR LF, or a bare CR when it has no room), and Ctrl+Z ends the input and drops the line.
  {
    const auto console = a.NewLabel();
    const auto have = a.NewLabel();
    const auto notLf = a.NewLabel();
    const auto notCr = a.NewLabel();
    const auto store = a.NewLabel();
    const auto done = a.NewLabel();
    a.Bind(input);
    a.B({0x80, 0x3E}), a.Abs16(consoleIn), a.B({0x00});  // cmp byte [consoleIn],0
    a.B({0x75}), a.Rel8(console);                        // jne console
    a.B({0xB4, 0x3F});                                   // mov ah,3Fh
    a.B({0x31, 0xDB});                                   // xor bx,bx
    a.B({0xB9, 0x01, 0x00});                             // mov cx,1
    a.B({0x89, 0xFA});                                   // mov dx,di
    a.B({0xCD, 0x21});                                   // int 21h
    a.B({0xC3});                                         // ret
    a.Bind(console);
    a.B({0x8B, 0x36}), a.Abs16(linePos);  // mov si,[linePos]
    a.B({0x3B, 0x36}), a.Abs16(lineEnd);  // cmp si,[lineEnd]
    a.B({0x72}), a.Rel8(have);            // jb have
    a.B({0xB4, 0x3F});                    // mov ah,3Fh
    a.B({0x31, 0xDB});                    // xor bx,bx
    a.B({0xB9}), a.W(kLineBytes);         // mov cx,kLineBytes
    a.B({0xBA}), a.Abs16(lineBuffer);     // mov dx,lineBuffer
    a.B({0xCD, 0x21});                    // int 21h
    a.B({0x72}), a.Rel8(done);            // jc done
    a.B({0x85, 0xC0});                    // test ax,ax
    a.B({0x74}), a.Rel8(done);            // jz done
    a.B({0xBE}), a.Abs16(lineBuffer);     // mov si,lineBuffer
    a.B({0x01, 0xF0});                    // add ax,si
    a.B({0xA3}), a.Abs16(lineEnd);        // mov [lineEnd],ax
    a.Bind(have);
    a.B({0xAC});                                       // lodsb
    a.B({0x89, 0x36}), a.Abs16(linePos);               // mov [linePos],si
    a.B({0x8A, 0x26}), a.Abs16(afterCr);               // mov ah,[afterCr]
    a.B({0xC6, 0x06}), a.Abs16(afterCr), a.B({0x00});  // mov byte [afterCr],0
    a.B({0x3C, 0x0A});                                 // cmp al,0Ah
    a.B({0x75}), a.Rel8(notLf);                        // jne notLf
    a.B({0x84, 0xE4});                                 // test ah,ah
    a.B({0x75}), a.Rel8(console);                      // jnz console   the LF of CR LF
    a.Bind(notLf);
    a.B({0x3C, 0x0D});                                 // cmp al,0Dh
    a.B({0x75}), a.Rel8(notCr);                        // jne notCr
    a.B({0xB0, 0x0A});                                 // mov al,0Ah
    a.B({0xC6, 0x06}), a.Abs16(afterCr), a.B({0x01});  // mov byte [afterCr],1
    a.B({0xEB}), a.Rel8(store);                        // jmp store
    a.Bind(notCr);
    a.B({0x3C, 0x1A});              // cmp al,1Ah
    a.B({0x75}), a.Rel8(store);     // jne store
    a.B({0xA1}), a.Abs16(lineEnd);  // mov ax,[lineEnd]
    a.B({0xA3}), a.Abs16(linePos);  // mov [linePos],ax
    a.B({0xC3});                    // ret
    a.Bind(store);
    a.B({0x88, 0x05});  // mov [di],al
    a.Bind(done);
    a.B({0xC3});  // ret
  }

  a.Bind(consoleIn), a.B({0});
  a.Bind(consoleOut), a.B({0});
  a.Bind(afterCr), a.B({0});
  a.Bind(crByte), a.B({0x0D});
  a.Bind(linePos), a.W(0);
  a.Bind(lineEnd), a.W(0);
  a.Bind(noMemory);
  for (char c : std::string_view("Not enough memory\r\n$")) a.B({static_cast<unsigned char>(c)});
  // The console line lies just past the image; DOS fills it before it is read.
  a.Bind(lineBuffer);
  return a.Finish();
}

}  // namespace

std::optional<LoopError> FindLoopError(std::string_view source) {
  struct Open {
    int line;
    int column;
  };
  std::vector<Open> open;
  int line = 1;
  int column = 0;
  for (const char c : source) {
    ++column;
    if (c == '[') open.push_back({line, column});
    if (c == ']') {
      if (open.empty()) return LoopError{']', line, column};
      open.pop_back();
    }
    if (c == '\n') {
      ++line;
      column = 0;
    }
  }
  if (!open.empty()) return LoopError{'[', open.front().line, open.front().column};
  return std::nullopt;
}

std::optional<CompiledProgram> CompileToCom(std::string_view source) {
  const std::vector<Op> ops = Parse(source);
  for (int bits = kFullTapeBits; bits >= kLeastTapeBits; --bits) {
    std::vector<std::uint8_t> image = Generate(ops, bits);
    const std::uint32_t tape = kSegmentBytes - (1u << bits);
    if (kOrigin + image.size() + kStackBytes <= tape)
      return CompiledProgram{std::move(image), bits};
  }
  return std::nullopt;
}

}  // namespace bfd
