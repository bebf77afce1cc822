/*
 * Checks the text that a tape program is translated into for C, Perl, Pascal and Delphi. Expected
 * texts are put together from handwritten headers, bodies and footers and compared byte for byte
 * with what Translate returns through the Tr helper. Later cases cover TranslateProgram, which
 * gives back either a Translation or a message, and hold TranslatedSize to the length of the real
 * text. Generated text ends its lines with a lone \r; only after NormalizeLineBreaks does it have
 * the \r\n pairs that WindowLines counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "convert/Translators.h"
#include "machine/ProgramIO.h"

namespace tw {
namespace {

// The headers written out by hand, line by line, so that a slip in the generator's tables shows.
std::string CHeader(const std::string& memSize, const std::string& cells) {
  // The cell count comes in as its own string because C declares an array by its length: cells 0
  // to 100 need mem[101]. Passing both as text keeps the expectation free of the arithmetic under
  // test.
  return "unsigned int p = 0, memsize = " + memSize + ";\r" + "char mem[" + cells + "];\r" + "\r" +
         "int main(){\r";
}
std::string PerlHeader(const std::string& memSize) {
  // The first piece must be a std::string, since two string literals cannot be added with +. The
  // loop 0..$memsize includes its upper end, so Perl needs no separate cell count.
  return std::string("#!/usr/bin/perl\r") + "\r" + "use strict;\r" + "\r" + "my @memory;\r" +
         "my $memsize = " + memSize + ";\r" + "foreach (0..$memsize) { $memory[$_] = 0; }\r" +
         "my $p = 0;\r" + "\r";
}
std::string PascalHeader(const std::string& memSize) {
  // Here too the array bounds are inclusive, so MEM_SIZE = 100 gives 101 cells, the same as
  // mem[101] in C.
  return std::string("const\r") + "  MEM_SIZE = " + memSize + ";\r" + "\r" + "var\r" +
         "  Memory: array [0..MEM_SIZE] of Byte;\r" + "  P: Integer;\r" + "  C: Char;\r" + "\r" +
         "begin\r" + "  P := 0;\r" + "\r";
}
const std::string kDelphiPrefix =
    std::string("{$APPTYPE CONSOLE}\r") + "\r" + "uses\r" + "  SysUtils;\r" + "\r";
// The escapes leave a backslash and an n in the Perl source, not a real line break; that is how
// the footer comes to 11 characters.
const std::string kPerlFooter = "print \"\\n\";";

// The default size of 100 is what pairs with CHeader("100", "101") and the other "100" headers
// below; change it and those expectations must change with it.
std::string Tr(std::string_view source, TranslationTarget target, std::int64_t memSize = 100,
               const InstructionSet& set = DefaultInstructions) {
  return Translate(source, target, set, memSize);
}

// Lines as the converted-code window counts them: breaks + 1, less one for an empty last line.
std::size_t WindowLines(const std::string& crlf) {
  std::size_t breaks = 0;
  // Writing the bound as i + 1 < size, not i < size - 1, keeps an empty string from wrapping the
  // unsigned subtraction.
  for (std::size_t i = 0; i + 1 < crlf.size(); ++i)
    if (crlf[i] == '\r' && crlf[i + 1] == '\n') ++breaks;
  // An empty text counts as one empty last line, so it gives 0 + 1 - 1 = 0 lines, and "a\r\n"
  // gives 1 + 1 - 1 = 1.
  const bool lastEmpty = crlf.empty() || crlf.back() == '\n';
  return breaks + 1 - (lastEmpty ? 1 : 0);
}

TEST(Translators, EmptyProgramInCIs68BytesIn5LinesInTheWindow) {
  const std::string text = Tr("no instructions here\r\n", TranslationTarget::C);
  EXPECT_EQ(text, "unsigned int p = 0, memsize = 100;\rchar mem[101];\r\rint main(){\r}");
  const std::string shown = NormalizeLineBreaks(text);
  // The five lines hold 34 + 14 + 0 + 11 + 1 = 60 characters, and the four breaks add two bytes
  // apiece once normalized: 60 + 8 = 68.
  EXPECT_EQ(shown.size(), 68u);
  EXPECT_EQ(WindowLines(shown), 5u);
}

TEST(Translators, EmptyProgramIsHeaderThenFooterInEveryTarget) {
  EXPECT_EQ(Tr("", TranslationTarget::Perl, 7), PerlHeader("7") + kPerlFooter);
  EXPECT_EQ(Tr("", TranslationTarget::Pascal, 7), PascalHeader("7") + "end.");
  EXPECT_EQ(Tr("", TranslationTarget::Delphi, 7), kDelphiPrefix + PascalHeader("7") + "end.");
  EXPECT_EQ(kPerlFooter.size(), 11u);
}

TEST(Translators, EveryInstructionInEveryTargetByteForByte) {
  // All eight instructions in alphabet order, the loop closed at the end.
  const std::string source = "+-><.,[]";
  EXPECT_EQ(Tr(source, TranslationTarget::C), CHeader("100", "101") +
                                                  "  ++mem[p];\r"
                                                  "  --mem[p];\r"
                                                  "  if (p == memsize) { p = 0; } else { p++; }\r"
                                                  "  if (p == 0) { p = memsize; } else { p--; }\r"
                                                  "  putchar(mem[p]);\r"
                                                  "  mem[p] = getchar();\r"
                                                  "  while(mem[p]) {\r"
                                                  "  }\r"
                                                  "}");
  // Perl numbers do not wrap at a byte, so the expected code tests for 255 and 0 itself, where the
  // Pascal body leaves it to Inc and Dec.
  EXPECT_EQ(Tr(source, TranslationTarget::Perl),
            PerlHeader("100") +
                "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r"
                "if ($memory[$p] == 0) { $memory[$p] = 255; } else { $memory[$p]--; }\r"
                "if ($p == $memsize) { $p = 0; } else { $p++; }\r"
                "if ($p == 0) { $p = $memsize; } else { $p--; }\r"
                "print chr($memory[$p]);\r"
                "@_ = split('', <STDIN>); $memory[$p] = ord($_[0]);\r"
                "while ($memory[$p]) {\r"
                "}\r" +
                kPerlFooter);
  const std::string pascalBody =
      "  Inc(Memory[P]);\r"
      "  Dec(Memory[P]);\r"
      "  if P = MEM_SIZE then P := 0 else Inc(P);\r"
      "  if P = 0 then P := MEM_SIZE else Dec(P);\r"
      "  Write(Chr(Memory[P]));\r"
      "  Read(C); Memory[P] := Ord(C);\r"
      "  while Memory[P] <> 0 do begin\r"
      "  end;\r"
      "end.";
  EXPECT_EQ(Tr(source, TranslationTarget::Pascal), PascalHeader("100") + pascalBody);
  EXPECT_EQ(Tr(source, TranslationTarget::Delphi),
            kDelphiPrefix + PascalHeader("100") + pascalBody);
}

TEST(Translators, LoopBodiesAreIndentedOneUnitDeeper) {
  const std::string source = "+[-].";
  EXPECT_EQ(Tr(source, TranslationTarget::C), CHeader("100", "101") +
                                                  "  ++mem[p];\r"
                                                  "  while(mem[p]) {\r"
                                                  "    --mem[p];\r"
                                                  "  }\r"
                                                  "  putchar(mem[p]);\r"
                                                  "}");
  // Perl has no enclosing main block, so its body starts at level 0 and a loop adds one tab; C and
  // Pascal start at level 1 with two spaces a level.
  EXPECT_EQ(Tr(source, TranslationTarget::Perl),
            PerlHeader("100") +
                "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r"
                "while ($memory[$p]) {\r"
                "\tif ($memory[$p] == 0) { $memory[$p] = 255; } else { $memory[$p]--; }\r"
                "}\r"
                "print chr($memory[$p]);\r" +
                kPerlFooter);
  EXPECT_EQ(Tr("[[+]]", TranslationTarget::Pascal), PascalHeader("100") +
                                                        "  while Memory[P] <> 0 do begin\r"
                                                        "    while Memory[P] <> 0 do begin\r"
                                                        "      Inc(Memory[P]);\r"
                                                        "    end;\r"
                                                        "  end;\r"
                                                        "end.");
}

// A loop end lowers the level before its line is written, and a loop start raises it after. The
// level is not held at 0: in the Perl case "]+[+" it goes to -1, the loop start brings it back to
// 0, and the last increment has no tab. A level clamped at 0 would indent that increment.
TEST(Translators, UnbalancedBracketsFollowTheLevelWhereverItGoes) {
  struct Case {
    TranslationTarget target;
    const char* source;
    std::string body;  // everything after the header, footer included
  };
  const Case cases[] = {
      // Level 1 drops to 0 and below; nothing is indented until it is positive again.
      {TranslationTarget::C, "]]+[+]+",
       "}\r}\r++mem[p];\rwhile(mem[p]) {\r++mem[p];\r}\r++mem[p];\r}"},
      // A later loop start raises the level from where it stands.
      {TranslationTarget::Pascal, "][[+]]",
       "end;\rwhile Memory[P] <> 0 do begin\r  while Memory[P] <> 0 do begin\r"
       "    Inc(Memory[P]);\r  end;\rend;\rend."},
      {TranslationTarget::Perl, "]+[+]+[+",
       "}\r"
       "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r"
       "while ($memory[$p]) {\r"
       "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r"
       "}\r"
       "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r"
       "while ($memory[$p]) {\r"
       "if ($memory[$p] == 255) { $memory[$p] = 0; } else { $memory[$p]++; }\r" +
           kPerlFooter},
      // An unclosed loop: its body stays indented and the footer closes nothing.
      {TranslationTarget::C, "[+", "  while(mem[p]) {\r    ++mem[p];\r}"},
      {TranslationTarget::Pascal, "[[",
       "  while Memory[P] <> 0 do begin\r"
       "    while Memory[P] <> 0 do begin\rend."},
  };
  for (const auto& c : cases) {
    const std::string text = Tr(c.source, c.target);
    // Any target other than C and Perl gets the Pascal header, so a Delphi row in the table would
    // also need kDelphiPrefix here.
    const std::string header = c.target == TranslationTarget::C      ? CHeader("100", "101")
                               : c.target == TranslationTarget::Perl ? PerlHeader("100")
                                                                     : PascalHeader("100");
    // This has to be an ASSERT: if the text were shorter than the header, the substr on the next
    // line would throw std::out_of_range.
    ASSERT_EQ(text.substr(0, header.size()), header) << c.source;
    EXPECT_EQ(text.substr(header.size()), c.body) << c.source;
  }
}

TEST(Translators, DelphiIsPascalWithThePrefixAndThePascalFilter) {
  for (const char* source : {"", "+[>,.<-]", "]]][", "hello world"}) {
    EXPECT_EQ(Tr(source, TranslationTarget::Delphi, 32767),
              kDelphiPrefix + Tr(source, TranslationTarget::Pascal, 32767));
  }
  // Of the tags tried, only 1 selects Delphi; 0 and 2 both fall back to Pascal.
  EXPECT_EQ(PascalTargetForTag(1), TranslationTarget::Delphi);
  EXPECT_EQ(PascalTargetForTag(0), TranslationTarget::Pascal);
  EXPECT_EQ(PascalTargetForTag(2), TranslationTarget::Pascal);
  EXPECT_EQ(SaveFilter(TranslationTarget::Delphi), "Pascal files (*.pas)|*.pas");
  EXPECT_EQ(SaveFilter(TranslationTarget::Pascal), "Pascal files (*.pas)|*.pas");
  EXPECT_EQ(SaveFilter(TranslationTarget::C), "C files (*.c)|*.c");
  EXPECT_EQ(SaveFilter(TranslationTarget::Perl), "Perl files (*.pl)|*.pl");
}

TEST(Translators, SourceIsReadInTheUsersCharacters) {
  InstructionSet set = DefaultInstructions;
  set[0] = 'a';  // increment
  // The standard plus is now a comment; the letter is the increment.
  EXPECT_EQ(Tr("+a\r\n+", TranslationTarget::C, 100, set),
            CHeader("100", "101") + "  ++mem[p];\r}");

  // Line-break characters chosen as instructions are translated like any other.
  InstructionSet breaks = DefaultInstructions;
  // Positions in the set decide the meaning: 0 is the increment and 4 the output, so "\r\n"
  // becomes an increment followed by a putchar while x and y stay comments.
  breaks[0] = '\r';
  breaks[4] = '\n';
  EXPECT_EQ(Tr("x\r\ny", TranslationTarget::C, 100, breaks),
            CHeader("100", "101") + "  ++mem[p];\r  putchar(mem[p]);\r}");

  // A hand-edited set with one character twice: the first position wins.
  InstructionSet twice = DefaultInstructions;
  // With '+' in positions 0 and 1, '-' stands nowhere in the set and is skipped as a comment, so
  // "+-" yields a single increment.
  twice[1] = '+';
  EXPECT_EQ(Tr("+-", TranslationTarget::C, 100, twice), CHeader("100", "101") + "  ++mem[p];\r}");
}

TEST(Translators, MemSizeIsWrittenInPlainDecimal) {
  EXPECT_EQ(Tr("", TranslationTarget::C, 0), CHeader("0", "1") + "}");
  // The largest 32-bit size needs 2147483648 cells, one more than a signed 32-bit integer holds,
  // so the addition must be done in a wider type.
  EXPECT_EQ(Tr("", TranslationTarget::C, 2147483647), CHeader("2147483647", "2147483648") + "}");
  MachineSettings settings;
  settings.MemSize = 30000;
  const auto result = TranslateProgram("+", TranslationTarget::Perl, settings);
  ASSERT_TRUE(std::holds_alternative<Translation>(result));
  const Translation& t = std::get<Translation>(result);
  EXPECT_EQ(t.filter, "Perl files (*.pl)|*.pl");
  EXPECT_EQ(t.text.substr(0, PerlHeader("30000").size()), PerlHeader("30000"));
}

// The size is what refuses a translation before it is built, so it must be exact, unbalanced
// brackets and user characters included.
TEST(Translators, TranslatedSizeIsTheLengthOfTheText) {
  InstructionSet custom = DefaultInstructions;
  // With 'a' as the loop start, the '[' at the end of the last case is a comment and must add
  // nothing to the size.
  custom[static_cast<std::size_t>(Op::LoopStart)] = 'a';
  const struct {
    std::string source;
    InstructionSet set;
  } cases[] = {
      {"", DefaultInstructions},
      {"++[->+<]>.,", DefaultInstructions},
      {"[[[[-]]]]comment]]][[", DefaultInstructions},
      {"]]]+[", DefaultInstructions},
      {"aa-]]. [", custom},
  };
  for (const auto target : {TranslationTarget::C, TranslationTarget::Perl,
                            TranslationTarget::Pascal, TranslationTarget::Delphi}) {
    // Both sides measure the text as generated, with one \r for a line break, not the longer form
    // with \r\n.
    for (const auto& c : cases)
      EXPECT_EQ(TranslatedSize(c.source, target, c.set, 123),
                Translate(c.source, target, c.set, 123).size())
          << c.source << " to " << static_cast<int>(target);
  }
}

// 50,000 nested loops would take gigabytes in every language: refused with a message, and
// quickly, since nothing is built.
TEST(Translators, DeepNestingIsRefusedBeforeTheTextIsBuilt) {
  // Indentation grows with the square of the depth. In C the loop starts alone take 2 * (1 + ... +
  // 50000) bytes, about 2.5 GB, and the loop ends as much again.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const auto target : {TranslationTarget::C, TranslationTarget::Perl,
                            TranslationTarget::Pascal, TranslationTarget::Delphi}) {
    const auto result = TranslateProgram(deep, target, MachineSettings{});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << static_cast<int>(target);
    EXPECT_NE(std::get<std::string>(result).find("MiB allowed"), std::string::npos);
  }
  // A thousand levels are an ordinary size and still translate.
  const std::string nested = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(std::holds_alternative<Translation>(
      TranslateProgram(nested, TranslationTarget::C, MachineSettings{})));
}

}  // namespace
}  // namespace tw
