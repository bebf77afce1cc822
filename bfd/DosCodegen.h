#pragma once

// Brainfuck to a 16-bit DOS .com image (8086 machine code, loaded at offset 100h).
//
// Memory of the program's segment:
//   100h            code, then the few bytes of data, then a 128-byte console line buffer
//   ...             free, then 512 bytes of stack below the tape
//   T .. FFFFh      the tape: 2^m cells, cell 0 at T, T = 10000h - 2^m
// With the tape at the top of the segment a pointer move wraps with one OR: a step right past
// FFFFh overflows to the bottom of the segment and a step left of T lands below it; in both
// cases setting the bits of T puts the pointer back at the same cell modulo 2^m. So no program
// can write outside its tape, and the cost of the wrap is one instruction.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bfd {

inline constexpr int kFullTapeBits = 15;  // 32768 cells: the interpreter's default tape
inline constexpr int kLeastTapeBits = 8;  // below 256 cells a program is hardly usable

// Where the brackets do not pair up: 1-based line and column (in bytes) of the bracket.
struct LoopError {
  char bracket;
  int line;
  int column;
};

struct CompiledProgram {
  std::vector<std::uint8_t> image;  // the .com file's bytes
  int tapeBits = 0;                 // the tape has 2^tapeBits cells
};

// The first bracket without a partner: an unmatched ']' where it appears, otherwise the first
// '[' that is still open at the end.
std::optional<LoopError> FindLoopError(std::string_view source);

// Compiles a source whose brackets pair up. Takes the largest tape that leaves room for the
// code (32768 cells unless the program is very long); nothing when even 256 cells do not fit.
std::optional<CompiledProgram> CompileToCom(std::string_view source);

}  // namespace bfd
