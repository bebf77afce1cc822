/*
 * Turns a Brainfuck program into C, Perl, Pascal or Delphi source by pasting one fixed snippet per
 * instruction between a header and a footer, indented by loop depth. TranslateProgram applies the
 * size limit: it counts the length with TranslatedSize and runs Translate only when the text fits.
 * Both walk the source by the same level rule over the same template, so a change to one must be
 * made in the other, or the limit no longer measures the real text.
 */
#include "convert/Translators.h"

#include <algorithm>

namespace tw {

// The row is picked by the numeric value of an Op, so the order here and in the two tables below
// must follow that enumeration. memsize is the highest cell index, not the number of cells: with
// 255, p runs from 0 to 255, and a step past either end lands on the other.
const std::array<std::string_view, kInstructionCount> CSnippets = {
    "++mem[p];\r",
    "--mem[p];\r",
    "if (p == memsize) { p = 0; } else { p++; }\r",
    "if (p == 0) { p = memsize; } else { p--; }\r",
    "putchar(mem[p]);\r",
    "mem[p] = getchar();\r",
    "while(mem[p]) {\r",
    "}\r",
};

// Perl numbers do not wrap at a byte, so the first two snippets do it by hand: 255 goes to 0, and
// 0 goes to 255.
const std::array<std::string_view, kInstructionCount> PerlSnippets = {
    "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r",
    "if ($memory[$p] == 0) { $memory[$p] = 255; } else { $memory[$p]--; }\r",
    "if ($p == $memsize) { $p = 0; } else { $p++; }\r",
    "if ($p == 0) { $p = $memsize; } else { $p--; }\r",
    "print chr($memory[$p]);\r",
    "@_ = split('', <STDIN>); $memory[$p] = ord($_[0]);\r",
    "while ($memory[$p]) {\r",
    "}\r",
};

// Memory, P, C and MEM_SIZE are declared by the text that Header writes. A name changed in one
// place only gives a program that does not compile; the C and Perl tables depend on Header in the
// same way.
const std::array<std::string_view, kInstructionCount> PascalSnippets = {
    "Inc(Memory[P]);\r",
    "Dec(Memory[P]);\r",
    "if P = MEM_SIZE then P := 0 else Inc(P);\r",
    "if P = 0 then P := MEM_SIZE else Dec(P);\r",
    "Write(Chr(Memory[P]));\r",
    "Read(C); Memory[P] := Ord(C);\r",
    "while Memory[P] <> 0 do begin\r",
    "end;\r",
};

namespace {

struct Template {
  const std::array<std::string_view, kInstructionCount>* snippets;
  std::string_view indentUnit;
  int startLevel;
  std::string_view footer;
};

constexpr std::string_view kDelphiPrefix =
    "{$APPTYPE CONSOLE}\r"
    "\r"
    "uses\r"
    "  SysUtils;\r"
    "\r";

// The tape gets memSize + 1 cells because memSize itself is a valid index. For 30000, C needs an
// array of 30001, while the Perl and Pascal ranges include their upper end and are written as 0 to
// 30000.
std::string Header(TranslationTarget target, std::int64_t memSize) {
  const std::string size = std::to_string(memSize);
  switch (target) {
    case TranslationTarget::C:
      return "unsigned int p = 0, memsize = " + size + ";\r" + "char mem[" +
             std::to_string(memSize + 1) + "];\r" +
             "\r"
             "int main(){\r";
    case TranslationTarget::Perl:
      return "#!/usr/bin/perl\r"
             "\r"
             "use strict;\r"
             "\r"
             "my @memory;\r"
             "my $memsize = " +
             size + ";\r" +
             "foreach (0..$memsize) { $memory[$_] = 0; }\r"
             "my $p = 0;\r"
             "\r";
    case TranslationTarget::Pascal:
    case TranslationTarget::Delphi:
      return std::string(target == TranslationTarget::Delphi ? kDelphiPrefix : "") +
             "const\r"
             "  MEM_SIZE = " +
             size + ";\r" +
             "\r"
             "var\r"
             "  Memory: array [0..MEM_SIZE] of Byte;\r"
             "  P: Integer;\r"
             "  C: Char;\r"
             "\r"
             "begin\r"
             "  P := 0;\r"
             "\r";
  }
  return {};
}

// The start level is 1 where the header leaves a block open for the footer to close (main in C,
// begin in Pascal) and 0 in Perl, whose statements stand at the top level.
Template TemplateOf(TranslationTarget target) {
  switch (target) {
    case TranslationTarget::C:
      return {&CSnippets, "  ", 1, "}"};
    case TranslationTarget::Perl:
      return {&PerlSnippets, "\t", 0, "print \"\\n\";"};
    case TranslationTarget::Pascal:
    case TranslationTarget::Delphi:
      return {&PascalSnippets, "  ", 1, "end."};
  }
  return {&CSnippets, "  ", 1, "}"};
}

}  // namespace

// Any tag other than 1 means Pascal.
TranslationTarget PascalTargetForTag(int tag) {
  return tag == 1 ? TranslationTarget::Delphi : TranslationTarget::Pascal;
}

// The views point at string literals, so they stay valid after the call.
std::string_view SaveFilter(TranslationTarget target) {
  switch (target) {
    case TranslationTarget::C:
      return "C files (*.c)|*.c";
    case TranslationTarget::Perl:
      return "Perl files (*.pl)|*.pl";
    case TranslationTarget::Pascal:
    case TranslationTarget::Delphi:
      return "Pascal files (*.pas)|*.pas";
  }
  return {};
}

std::string Translate(std::string_view source, TranslationTarget target,
                      const InstructionSet& instructions, std::int64_t memSize) {
  const Template t = TemplateOf(target);
  const OpTable ops(instructions);  // the first position holding a character wins
  std::string out = Header(target, memSize);
  // The exact size first: a translation can run to a hundred megabytes, and growing it step by
  // step would copy it over and over.
  std::size_t size = out.size() + t.footer.size();
  int level = t.startLevel;
  for (const char c : source) {
    const Op op = ops(c);
    if (op == Op::None) continue;
    if (op == Op::LoopEnd) --level;
    // The clamp keeps a negative level from turning into a huge unsigned number. It matches the
    // writing loop below, which adds no indent at such a level.
    size += static_cast<std::size_t>(std::max(level, 0)) * t.indentUnit.size() +
            (*t.snippets)[static_cast<std::size_t>(op)].size();
    if (op == Op::LoopStart) ++level;
  }
  out.reserve(size);
  // The second pass must start from the same level as the first. In C, an increment, a loop start,
  // a decrement and a loop end stand at levels 1, 1, 2 and 1, which gives 12 + 18 + 14 + 4 = 48
  // characters between header and footer.
  level = t.startLevel;
  for (const char c : source) {
    const Op op = ops(c);
    if (op == Op::None) continue;
    // A loop end stands at its loop start's level; an unmatched one may take the level
    // below zero, which indents nothing until loop starts bring it back.
    if (op == Op::LoopEnd) --level;
    for (int i = 0; i < level; ++i) out += t.indentUnit;
    out += (*t.snippets)[static_cast<std::size_t>(op)];
    if (op == Op::LoopStart) ++level;
  }
  out += t.footer;
  return out;
}

std::uint64_t TranslatedSize(std::string_view source, TranslationTarget target,
                             const InstructionSet& instructions, std::int64_t memSize) {
  const Template t = TemplateOf(target);
  const OpTable ops(instructions);
  std::uint64_t size = Header(target, memSize).size() + t.footer.size();
  // Depth and total are kept in 64 bits because TranslateProgram counts here before any limit has
  // been applied.
  std::int64_t level = t.startLevel;
  for (const char c : source) {
    const Op op = ops(c);
    if (op == Op::None) continue;
    if (op == Op::LoopEnd) --level;
    if (level > 0) size += static_cast<std::uint64_t>(level) * t.indentUnit.size();
    size += (*t.snippets)[static_cast<std::size_t>(op)].size();
    if (op == Op::LoopStart) ++level;
  }
  return size;
}

std::variant<Translation, std::string> TranslateProgram(std::string_view source,
                                                        TranslationTarget target,
                                                        const MachineSettings& settings) {
  const std::uint64_t size =
      TranslatedSize(source, target, settings.Instructions, settings.MemSize);
  // A translation of exactly the limit passes. The shifts round down to whole MiB, so 300,000,000
  // bytes are reported as 286.
  if (size > kMaxTranslationBytes)
    return "Can't convert: the translation would take " + std::to_string(size >> 20) +
           " MiB, more than the " + std::to_string(kMaxTranslationBytes >> 20) + " MiB allowed.";
  return Translation{Translate(source, target, settings.Instructions, settings.MemSize),
                     std::string(SaveFilter(target))};
}

}  // namespace tw
