/*
 * Pins down an INI reader and writer that edits text in place rather than generating it anew.
 * Parse takes the file's text, Find and the Read functions look values up, WriteString changes one
 * key, and Serialize gives the text back with everything else as it was. Two tables of cases, one
 * for reading and one for writing, spell out the format. The tests after them cover awkward
 * values, whole numbers and line breaks, then go to disk through ReadIniFile and WriteIniFile,
 * which report failure in their return values.
 */
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <variant>

#include "tests/settings/TempDir.h"

namespace tw {
namespace {

// An expected nullopt means that the key is not found, which differs from an empty string, a key
// present without a value. The name becomes part of the test's name, so it must be unique and made
// of letters and digits.
struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, FindsTheValue) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(IniFile::Parse(c.file).Find(c.section, c.key), c.expected);
}

// A line splits at its first '=', so "Instr1==" yields "=" and "k=a=b" yields "a=b". A bracket
// counts as a header only at the start of a line and when closed: after "[Other" the key Vh=3
// still belongs to Main. Of two sections with the same name only the first is searched, even if
// the key stands in the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    testing::Values(
        ReadCase{"Comma", "[Main]\r\nInstr6=,\r\n", "Main", "Instr6", ","},
        ReadCase{"Semicolon", "[Main]\r\nInstr6=;\r\n", "Main", "Instr6", ";"},
        ReadCase{"OpenBracket", "[Main]\r\nInstr7=[\r\n", "Main", "Instr7", "["},
        ReadCase{"CloseBracket", "[Main]\r\nInstr8=]\r\n", "Main", "Instr8", "]"},
        ReadCase{"EqualsSign", "[Main]\r\nInstr1==\r\n", "Main", "Instr1", "="},
        ReadCase{"ValueHoldsEquals", "[Main]\r\nk=a=b\r\n", "Main", "k", "a=b"},
        ReadCase{"BlanksAroundValueDropped", "[Main]\r\nk = \t Courier New \t\r\n", "Main", "k",
                 "Courier New"},
        ReadCase{"BlankValueIsEmpty", "[Main]\r\nInstr5= \r\n", "Main", "Instr5", ""},
        ReadCase{"CaseOfNamesIgnored", "[mAIN]\r\nmemsize=5\r\n", "Main", "MemSize", "5"},
        ReadCase{"BlanksAroundNames", "  [ Main ]  \r\n  MemSize  =5\r\n", "Main", "MemSize", "5"},
        ReadCase{"LineFeedOnly", "[Main]\nMemSize=5\nVh=1", "Main", "Vh", "1"},
        ReadCase{"MissingKey", "[Main]\r\nMemSize=5\r\n", "Main", "Vh", std::nullopt},
        ReadCase{"MissingSection", "[Font]\r\nMemSize=5\r\n", "Main", "MemSize", std::nullopt},
        ReadCase{"KeyOfAnotherSection", "[Main]\r\n[Font]\r\nMemSize=5\r\n", "Main", "MemSize",
                 std::nullopt},
        ReadCase{"KeyBeforeAnySection", "MemSize=5\r\n[Main]\r\n", "Main", "MemSize", std::nullopt},
        ReadCase{"CommentLineIsNoKey", "[Main]\r\n;MemSize=5\r\n", "Main", "MemSize", std::nullopt},
        ReadCase{"FirstOfTwoKeys", "[Main]\r\nVh=1\r\nVh=2\r\n", "Main", "Vh", "1"},
        ReadCase{"FirstOfTwoSections", "[Main]\r\nA=1\r\n[Main]\r\nVh=2\r\n", "Main", "Vh",
                 std::nullopt},
        ReadCase{"UnclosedHeaderIsNoSection", "[Main]\r\n[Other\r\nVh=3\r\n", "Main", "Vh", "3"}),
    [](const auto& p) { return std::string(p.param.name); });

struct Write {
  const char* section;
  const char* key;
  std::string value;
};

// The writes are applied in order, and the result is compared byte for byte, so line ends and
// spacing count too.
struct WriteCase {
  const char* name;
  std::string before;
  std::vector<Write> writes;
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheKeysWritten) {
  const WriteCase& c = GetParam();
  IniFile ini = IniFile::Parse(c.before);
  // All writes go to one object, so a later one must find sections made by an earlier one: in
  // FromNothing, C=3 goes back into [Font] although [Main] already follows it.
  for (const Write& w : c.writes) ini.WriteString(w.section, w.key, w.value);
  EXPECT_EQ(ini.Serialize(), c.after);
}

// Replacing keeps the line up to its value and drops the blanks after it: "  memsize = 5 " becomes
// "  memsize = 7". A new key goes after the last key of its section, before any blank line that
// separates the next one. A last line without a break gets one first, or the addition would run
// into it. A value is cut at its first line break, as the rest would otherwise be read back as
// lines of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    testing::Values(
        WriteCase{"ReplacedWhereItStands",
                  "[Main]\r\nFoo=1\r\nMemSize=5\r\nBar=2\r\n",
                  {{"Main", "MemSize", "7"}},
                  "[Main]\r\nFoo=1\r\nMemSize=7\r\nBar=2\r\n"},
        WriteCase{"SpellingAndSpacingOfTheLineKept",
                  "[main]\r\n  memsize = 5 \r\n",
                  {{"Main", "MemSize", "7"}},
                  "[main]\r\n  memsize = 7\r\n"},
        WriteCase{
            "EmptyValueReplaced", "[Main]\r\nVh=\r\n", {{"Main", "Vh", "1"}}, "[Main]\r\nVh=1\r\n"},
        WriteCase{"UnknownKeysSectionsAndCommentsKept",
                  "; made by hand\r\n[Other]\r\nMemSize=1\r\n[Main]\r\n;MemSize=2\r\n"
                  "Mine=x\r\nMemSize=3\r\n",
                  {{"Main", "MemSize", "4"}},
                  "; made by hand\r\n[Other]\r\nMemSize=1\r\n[Main]\r\n;MemSize=2\r\n"
                  "Mine=x\r\nMemSize=4\r\n"},
        WriteCase{"OnlyTheFirstOfTwoKeysReplaced",
                  "[Main]\r\nVh=1\r\nVh=2\r\n",
                  {{"Main", "Vh", "0"}},
                  "[Main]\r\nVh=0\r\nVh=2\r\n"},
        WriteCase{"NewKeyAtTheEndOfItsSection",
                  "[Font]\r\nA=1\r\n\r\n[Main]\r\nB=2\r\n",
                  {{"Font", "C", "3"}},
                  "[Font]\r\nA=1\r\nC=3\r\n\r\n[Main]\r\nB=2\r\n"},
        WriteCase{
            "NewKeyInASectionWithoutKeys", "[Main]", {{"Main", "Vh", "1"}}, "[Main]\r\nVh=1\r\n"},
        WriteCase{"NewSectionAtTheEnd",
                  "[X]\r\nk=v",
                  {{"Main", "Vh", "1"}},
                  "[X]\r\nk=v\r\n[Main]\r\nVh=1\r\n"},
        WriteCase{"KeyBeforeAnySectionNotTaken",
                  "Vh=1\r\n[Main]\r\n",
                  {{"Main", "Vh", "0"}},
                  "Vh=1\r\n[Main]\r\nVh=0\r\n"},
        WriteCase{"LineEndsOfTheFileFollowed",
                  "[Main]\nA=1\n",
                  {{"Main", "B", "2"}},
                  "[Main]\nA=1\nB=2\n"},
        WriteCase{"FromNothing",
                  "",
                  {{"Font", "A", "1"}, {"Main", "B", "2"}, {"Font", "C", "3"}},
                  "[Font]\r\nA=1\r\nC=3\r\n[Main]\r\nB=2\r\n"},
        WriteCase{
            "LineBreakEndsTheValue", "", {{"Main", "A", "x\r\n[Evil]"}}, "[Main]\r\nA=x\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniFile, AwkwardValuesReadBackAsWritten) {
  // Most of these mean something elsewhere in an INI file, but after the '=' they are plain text
  // and need no quoting. Values with outer blanks are left out, since reading drops those.
  for (const std::string value : {",", ";", "[", "]", "=", "[Main]", "#", "a;b", "\x95"}) {
    IniFile ini;
    ini.WriteString("Main", "Instr1", value);
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Find("Main", "Instr1"), value) << value;
  }
}

TEST(IniFile, IntegersAreWholeNumbersOnly) {
  // The whole text must be used up: "12abc" is no number, not 12. Blanks are allowed around the
  // number but not inside it, and at most one sign. Past the 32-bit limits the result is empty,
  // not clamped: 2147483647 passes, 2147483648 does not.
  const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
      {"42", 42},
      {" -7 ", -7},
      {"+7", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", {}},
      {"12abc", {}},
      {"abc", {}},
      {"", {}},
      {"1.5", {}},
      {"0x10", {}},
      {"+-1", {}},
      {"--1", {}},
      {"1 2", {}},
      {"+", {}},
      {"-", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseWholeNumber(text), expected) << text;

  const IniFile ini = IniFile::Parse("[Main]\r\nGood=12\r\nBad=twelve\r\n");
  // A value that is no number falls back to the default just as a missing key does.
  EXPECT_EQ(ini.ReadInteger("Main", "Good", 5), 12);
  EXPECT_EQ(ini.ReadInteger("Main", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("Main", "Missing", 5), 5);
  EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
}

TEST(IniFileOnDisk, MissingFileReadsEmptyAndWritingCreatesIt) {
  test::TempDir dir;
  const auto file = dir / "config.ini";
  auto read = ReadIniFile(file);
  // A file that does not exist is no error, so a first start needs no special case; reading must
  // not create it either.
  ASSERT_TRUE(std::holds_alternative<IniFile>(read));
  // This refers into the variant, so read has to outlive it and keep holding an IniFile.
  IniFile& ini = std::get<IniFile>(read);
  EXPECT_EQ(ini.Serialize(), "");
  EXPECT_FALSE(std::filesystem::exists(file));

  ini.WriteString("Main", "Vh", "1");
  ASSERT_EQ(WriteIniFile(file, ini), std::nullopt);
  EXPECT_EQ(test::ReadBytes(file), "[Main]\r\nVh=1\r\n");
  // The listing would also reveal a temporary file left beside the result.
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST(IniFileOnDisk, ReplacingKeepsTheFilesModeAndLeavesNoTempFile) {
  test::TempDir dir;
  const auto file = dir / "config.ini";
  test::WriteBytes(file, "[Main]\r\nVh=0\r\n");
  namespace fs = std::filesystem;
  // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so a
  // replacement that forgot to copy the mode would show.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  IniFile ini = std::get<IniFile>(ReadIniFile(file));
  ini.WriteString("Main", "Vh", "1");
  ASSERT_EQ(WriteIniFile(file, ini), std::nullopt);
  EXPECT_EQ(test::ReadBytes(file), "[Main]\r\nVh=1\r\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST(IniFileOnDisk, WritingThroughALinkKeepsTheLink) {
  test::TempDir dir;
  test::WriteBytes(dir / "real.ini", "[Main]\r\nVh=0\r\n");
  // The target is relative to the folder of the link, not to the process's working directory, so
  // the writer has to resolve it from there.
  std::filesystem::create_symlink("real.ini", dir / "config.ini");

  IniFile ini = std::get<IniFile>(ReadIniFile(dir / "config.ini"));
  ini.WriteString("Main", "Vh", "1");
  ASSERT_EQ(WriteIniFile(dir / "config.ini", ini), std::nullopt);
  // Renaming a new file onto the link's own name would turn the link into a regular file and leave
  // real.ini with the old value.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "config.ini"));
  EXPECT_EQ(test::ReadBytes(dir / "real.ini"), "[Main]\r\nVh=1\r\n");
}

// Files written on old Macs or by hand in some editors break lines with a lone CR; such a file
// reads like any other, and a write replaces keys where they stand, in the file's own breaks.
TEST(IniFile, LoneCarriageReturnsBreakLines) {
  IniFile ini = IniFile::Parse("[Font]\rSourceName=Arial\r\r[Main]\rVh=1\rInstr1=a");
  EXPECT_EQ(ini.Find("Font", "SourceName"), "Arial");
  EXPECT_EQ(ini.Find("Main", "Vh"), "1");
  EXPECT_EQ(ini.Find("Main", "Instr1"), "a");
  // Finding nothing here shows that the [Main] header after the lone CRs really ended [Font].
  EXPECT_EQ(ini.Find("Font", "Vh"), std::nullopt);
  ini.WriteString("Main", "Vh", "0");
  // The last line, Instr1=a, has no break of its own; it must get a lone CR before Vl=1 is added,
  // and so must the new line.
  ini.WriteString("Main", "Vl", "1");
  // The double CR is a blank line between the sections, and the new key belongs before it.
  ini.WriteString("Font", "SourceSize", "9");
  EXPECT_EQ(ini.Serialize(),
            "[Font]\rSourceName=Arial\rSourceSize=9\r\r[Main]\rVh=0\rInstr1=a\rVl=1\r");

  // Mixed breaks: each kind ends one line, and CR LF stays one break.
  const IniFile mixed = IniFile::Parse("[A]\r\nx=1\ry=2\nz=3\r\n");
  EXPECT_EQ(mixed.Find("A", "x"), "1");
  EXPECT_EQ(mixed.Find("A", "y"), "2");
  EXPECT_EQ(mixed.Find("A", "z"), "3");
  // With nothing written, the mixed breaks come back as they were, not converted to one kind.
  EXPECT_EQ(mixed.Serialize(), "[A]\r\nx=1\ry=2\nz=3\r\n");
}

// A file without any write permission is the user's decision, as for a source file: the write
// fails like any other, naming the file, and the file stays as it was. The bits decide, so the
// refusal holds also for root, whom the system would let write.
TEST(IniFileOnDisk, AReadOnlyFileIsNotReplaced) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const auto file = dir / "config.ini";
  test::WriteBytes(file, "[Main]\r\nVh=0\r\n");
  fs::create_symlink("config.ini", dir / "link.ini");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read;
  fs::permissions(file, readOnly);

  IniFile ini = std::get<IniFile>(ReadIniFile(file));
  ini.WriteString("Main", "Vh", "1");
  // The same refusal must come through a link, whose target's bits count, and the message names
  // the path that was passed in, not the file behind it.
  for (const auto& path : {file, dir / "link.ini"}) {
    const auto error = WriteIniFile(path, ini);
    ASSERT_TRUE(error.has_value()) << path;
    EXPECT_EQ(error->message, "Cannot write \"" + path.string() + "\": Permission denied");
  }
  EXPECT_EQ(test::ReadBytes(file), "[Main]\r\nVh=0\r\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, readOnly);
  // A refused write must leave no temporary file behind either, and the link must still be there.
  EXPECT_EQ(test::Listing(dir.path()), (std::vector<std::string>{"config.ini", "link.ini"}));

  // Write permission for anyone at all is enough to go ahead.
  fs::permissions(file, readOnly | fs::perms::others_write);
  // The owner still lacks write permission here, so an ordinary user could not open the file for
  // writing; the write succeeds only if it does not depend on that.
  EXPECT_EQ(WriteIniFile(file, ini), std::nullopt);
  EXPECT_EQ(test::ReadBytes(file), "[Main]\r\nVh=1\r\n");
}

TEST(IniFileOnDisk, FailuresNameTheFileAndGiveTheReason) {
  test::TempDir dir;
  // A folder that is a regular file stops any write, also for root.
  test::WriteBytes(dir / "plain", "not a folder");
  // The path leads through a regular file, so the system answers "Not a directory". Permission
  // bits on a folder would not do for this test, because root passes them.
  const auto file = dir / "plain" / "config.ini";
  IniFile ini;
  ini.WriteString("Main", "Vh", "1");
  const auto error = WriteIniFile(file, ini);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find(file.string()), std::string::npos) << error->message;
  EXPECT_NE(error->message.find("Not a directory"), std::string::npos) << error->message;
  EXPECT_EQ(test::ReadBytes(dir / "plain"), "not a folder");

  // A folder standing where the file should be cannot be read.
  std::filesystem::create_directory(dir / "config.ini");
  const auto read = ReadIniFile(dir / "config.ini");
  // Only a missing file may read as empty. If this did too, the caller would go on with defaults
  // as if no file had ever been saved.
  ASSERT_TRUE(std::holds_alternative<IniFileError>(read));
  EXPECT_NE(std::get<IniFileError>(read).message.find((dir / "config.ini").string()),
            std::string::npos);
}

}  // namespace
}  // namespace tw
