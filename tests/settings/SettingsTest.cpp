/*
 * Checks how settings travel between the configuration file and memory, and how the place of that
 * file is chosen. Most tests write exact bytes into a temporary folder, load or save, and compare
 * either the settings as text or the file byte for byte. Loading never fails: what is missing or
 * unusable falls back to a default, with the fonts coming from the caller. Saving reports an error
 * as text, and otherwise updates an existing file in place, keeping its order, comments and
 * foreign keys. The location tests pass the folder and environment values as arguments, so the
 * choice itself needs no disk.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "settings/SettingsLocation.h"
#include "tests/settings/TempDir.h"

namespace tw {
namespace {

// One line per setting, so that a failed comparison shows which one differs.
std::string Describe(const Settings& s) {
  // The switches are bytes and would be streamed as characters, so they are cast to int. Several
  // settings share a line where they belong together, such as a face and its size.
  std::ostringstream out;
  out << "Source " << s.SourceName << ' ' << s.SourceSize << '\n'
      << "Output " << s.OutputName << ' ' << s.OutputSize << '\n'
      << "Memory " << s.MemoryName << ' ' << s.MemorySize << '\n'
      << "MemSize " << s.Machine.MemSize << '\n'
      << "Switches " << int(s.Machine.FatalValueHigh) << ' ' << int(s.Machine.FatalValueLow) << ' '
      << int(s.Machine.FatalPtrHigh) << ' ' << int(s.Machine.FatalPtrLow) << '\n'
      << "Instructions [" << ToString(s.Machine.Instructions) << "]\n";
  return out.str();
}

// The fonts the controls have before loading; deliberately not the design font, so that a
// default taken from somewhere else shows.
const ControlFonts kCurrent{{"Editor Face", 9}, {"Output Face", 10}, {"Memory Face", 11}};

// The exact bytes of a file written from scratch: six font keys, then thirteen for the machine,
// with CRLF line ends. It serves as the expected result here and as the starting file of a later
// test, so a change of key order or of a default has to be made here as well.
constexpr const char* kCreatedFromNothing =
    "[Font]\r\n"
    "SourceName=Editor Face\r\n"
    "SourceSize=9\r\n"
    "OutputName=Output Face\r\n"
    "OutputSize=10\r\n"
    "MemoryName=Memory Face\r\n"
    "MemorySize=11\r\n"
    "[Main]\r\n"
    "MemSize=32767\r\n"
    "Vh=0\r\n"
    "Vl=0\r\n"
    "Ph=0\r\n"
    "Pl=0\r\n"
    "Instr1=+\r\n"
    "Instr2=-\r\n"
    "Instr3=>\r\n"
    "Instr4=<\r\n"
    "Instr5=.\r\n"
    "Instr6=,\r\n"
    "Instr7=[\r\n"
    "Instr8=]\r\n";

TEST(SettingsFile, LivesBesideTheExecutable) {
  // The argument is the folder, to which only the file name is added; nothing is looked up on
  // disk.
  EXPECT_EQ(SettingsFilePath("/opt/tapewright"),
            std::filesystem::path("/opt/tapewright/config.ini"));
}

TEST(SettingsFile, WithoutAFileEverythingIsItsDefaultAndNothingIsCreated) {
  test::TempDir dir;
  const LoadedSettings loaded = LoadSettings(dir / "config.ini", kCurrent);
  // A fresh Settings supplies the machine defaults. Only the fonts are replaced, since these must
  // come from the controls passed to the load.
  Settings expected;
  expected.SourceName = "Editor Face";
  expected.SourceSize = 9;
  expected.OutputName = "Output Face";
  expected.OutputSize = 10;
  expected.MemoryName = "Memory Face";
  expected.MemorySize = 11;
  EXPECT_EQ(Describe(loaded.Values), Describe(expected));
  EXPECT_FALSE(loaded.ShowWarning);
  // Loading alone must leave the folder empty; the file first appears with a save.
  EXPECT_TRUE(test::Listing(dir.path()).empty());
}

// One file content and what loading it must give. The expected state is kept as text, so a
// mismatch shows the differing line.
struct LoadCase {
  const char* name;
  std::string file;
  std::string expected;  // as Describe prints it
  bool warning;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. It makes a failure show the case name in place of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

// What a load returns when the file gives it nothing to use: the machine defaults with the fonts
// of the controls.
Settings Defaults() {
  Settings s;
  s.SourceName = kCurrent.Source.Name;
  s.SourceSize = kCurrent.Source.Size;
  s.OutputName = kCurrent.Output.Name;
  s.OutputSize = kCurrent.Output.Size;
  s.MemoryName = kCurrent.Memory.Name;
  s.MemorySize = kCurrent.Memory.Size;
  return s;
}

// Lets a case state only what differs from the defaults. The callable changes a fresh copy, so
// cases cannot affect each other.
template <class Change>
std::string DefaultsWith(Change change) {
  Settings s = Defaults();
  change(s);
  return Describe(s);
}

class SettingsLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoadTest, ReadsTheFile) {
  const LoadCase& c = GetParam();
  test::TempDir dir;
  test::WriteBytes(dir / "config.ini", c.file);
  const LoadedSettings loaded = LoadSettings(dir / "config.ini", kCurrent);
  EXPECT_EQ(Describe(loaded.Values), c.expected);
  EXPECT_EQ(loaded.ShowWarning, c.warning);
  EXPECT_EQ(test::ReadBytes(dir / "config.ini"), c.file) << "loading must not write";
}

// The cases separate an absent value from a bad one and an empty one. An absent instruction is the
// standard character, while one present but empty is a blank and counts as a change. A memory size
// of letters becomes the default, but a number outside the slider's range is kept, because only
// the dialog bounds it. The warning depends on the instructions alone, so odd fonts, switches or
// sizes do not raise it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoadTest,
    testing::Values(
        LoadCase{"Fonts",
                 "[font]\r\nsourcename= Liberation Mono \r\nSourceSize=12\r\n"
                 "OutputName=Arial\r\nMemorySize=7\r\n",
                 DefaultsWith([](Settings& s) {
                   // The section and this key are written in lower case and still match, and the
                   // blanks around the face name are dropped while the one inside stays. Settings
                   // without a key keep the fonts of the controls.
                   s.SourceName = "Liberation Mono";
                   s.SourceSize = 12;
                   s.OutputName = "Arial";
                   s.MemorySize = 7;
                 }),
                 false},
        LoadCase{"EmptyFaceKeptAndBadSizeIsTheControls",
                 "[Font]\r\nSourceName=\r\nSourceSize=big\r\n",
                 DefaultsWith([](Settings& s) { s.SourceName = ""; }), false},
        LoadCase{"SwitchesKeepTheLowEightBits", "[Main]\r\nVh=256\r\nVl=2\r\nPh=-1\r\nPl=257\r\n",
                 DefaultsWith([](Settings& s) {
                   // Each number is cut to its low eight bits: 256 becomes 0, -1 becomes 255 and
                   // 257 becomes 1. The 2 is kept as it is and not turned into 1; any value but 0
                   // counts as on.
                   s.Machine.FatalValueHigh = 0;
                   s.Machine.FatalValueLow = 2;
                   s.Machine.FatalPtrHigh = 255;
                   s.Machine.FatalPtrLow = 1;
                 }),
                 false},
        LoadCase{"SwitchThatIsNoNumberIsOff", "[Main]\r\nVh=yes\r\n", Describe(Defaults()), false},
        LoadCase{"MemSizeOfLettersIsTheDefault", "[Main]\r\nMemSize=lots\r\n", Describe(Defaults()),
                 false},
        LoadCase{"MemSizeOutsideTheDialogsRangeKept", "[Main]\r\nMemSize=100000\r\n",
                 DefaultsWith([](Settings& s) { s.Machine.MemSize = 100000; }), false},
        LoadCase{"NegativeMemSizeKept", "[Main]\r\nMemSize=-5\r\n",
                 DefaultsWith([](Settings& s) { s.Machine.MemSize = -5; }), false},
        LoadCase{"ThreeLettersGiveTheFirst", "[Main]\r\nInstr5=out\r\n",
                 DefaultsWith([](Settings& s) { s.Machine.Instructions[4] = 'o'; }), true},
        LoadCase{"ExchangingTwoIsAChange", "[Main]\r\nInstr1=-\r\nInstr2=+\r\n",
                 DefaultsWith([](Settings& s) {
                   // The set of characters is the standard one, but two have changed places, which
                   // is enough for the warning.
                   s.Machine.Instructions = {'-', '+', '>', '<', '.', ',', '[', ']'};
                 }),
                 true},
        LoadCase{"TheStandardCharactersWrittenOutAreNoChange", "[Main]\r\nInstr1=+\r\nInstr8=]\r\n",
                 Describe(Defaults()), false},
        LoadCase{"DuplicatesLoadWithoutComplaint", "[Main]\r\nInstr1=x\r\nInstr2=x\r\n",
                 DefaultsWith([](Settings& s) {
                   // Loading does not apply the uniqueness rule of the dialog, so a file edited by
                   // hand can bring in two equal instructions.
                   s.Machine.Instructions[0] = 'x';
                   s.Machine.Instructions[1] = 'x';
                 }),
                 true},
        LoadCase{"AwkwardCharacters",
                 "[Main]\r\nInstr1=,\r\nInstr2=;\r\nInstr3=[\r\nInstr4=]\r\nInstr5==\r\n"
                 "Instr6=#\r\nInstr7=\x95\r\nInstr8=\x01\r\n",
                 DefaultsWith([](Settings& s) {
                   // Characters that mean something to the file format must pass through as
                   // values. "Instr5==" is split at the first equals sign and leaves "=", while a
                   // semicolon, a hash or a bracket after the key starts neither a comment nor a
                   // section.
                   s.Machine.Instructions = {',', ';', '[', ']', '=', '#', '\x95', '\x01'};
                 }),
                 true},
        LoadCase{"EmptyInstructionIsABlank", "[Main]\r\nInstr5=\r\n",
                 DefaultsWith([](Settings& s) { s.Machine.Instructions[4] = ' '; }), true},
        LoadCase{"KeysOfTheWrongSectionAreNotRead",
                 "[Font]\r\nMemSize=5\r\n[Main]\r\nSourceSize=30\r\n", Describe(Defaults()),
                 false}),
    [](const auto& p) { return std::string(p.param.name); });

// A file before and after one load and save, both compared as exact bytes.
struct RoundTripCase {
  const char* name;
  std::optional<std::string> before;  // no file at all when empty
  std::string after;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// Loading and saving again, as a start and a close of the program do.
TEST_P(SettingsRoundTripTest, SavesWhatWasLoaded) {
  const RoundTripCase& c = GetParam();
  test::TempDir dir;
  const auto file = dir / "config.ini";
  // No value leaves the folder empty, whereas an empty string writes a file of zero bytes. Both
  // must end up with the same content.
  if (c.before) test::WriteBytes(file, *c.before);
  const LoadedSettings loaded = LoadSettings(file, kCurrent);
  ASSERT_EQ(SaveSettings(file, loaded.Values), std::nullopt);
  EXPECT_EQ(test::ReadBytes(file), c.after);
  // Also shows that saving leaves no helper file behind.
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"config.ini"});
}

// In the edited file a line is rewritten only where the stored value differs from what it says:
// "instr1 = a" keeps its spelling and spacing, but Vl=256 becomes 0, "out" becomes "o" and
// SourceSize=abc becomes 9. Missing keys go after the last key of their section, before the blank
// line. The comment, the Theme key and the [Window] section are carried along. The last case shows
// that a file with plain LF line ends gets LF for the added lines as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRoundTripTest,
    testing::Values(RoundTripCase{"CreatedFromNothingInOrder", std::nullopt, kCreatedFromNothing},
                    RoundTripCase{"EmptyFileFilledInOrder", "", kCreatedFromNothing},
                    RoundTripCase{"HandEditedFileKeepsItsShape",
                                  "; my settings\r\n"
                                  "[Main]\r\n"
                                  "instr1 = a\r\n"
                                  "MemSize=100000\r\n"
                                  "Vh=2\r\n"
                                  "Vl=256\r\n"
                                  "Instr5=out\r\n"
                                  "Theme=dark\r\n"
                                  "\r\n"
                                  "[Window]\r\n"
                                  "Left=10\r\n"
                                  "\r\n"
                                  "[Font]\r\n"
                                  "SourceSize=abc\r\n"
                                  "OutputName=\r\n",
                                  "; my settings\r\n"
                                  "[Main]\r\n"
                                  "instr1 = a\r\n"
                                  "MemSize=100000\r\n"
                                  "Vh=2\r\n"
                                  "Vl=0\r\n"
                                  "Instr5=o\r\n"
                                  "Theme=dark\r\n"
                                  "Ph=0\r\n"
                                  "Pl=0\r\n"
                                  "Instr2=-\r\n"
                                  "Instr3=>\r\n"
                                  "Instr4=<\r\n"
                                  "Instr6=,\r\n"
                                  "Instr7=[\r\n"
                                  "Instr8=]\r\n"
                                  "\r\n"
                                  "[Window]\r\n"
                                  "Left=10\r\n"
                                  "\r\n"
                                  "[Font]\r\n"
                                  "SourceSize=9\r\n"
                                  "OutputName=\r\n"
                                  "SourceName=Editor Face\r\n"
                                  "OutputSize=10\r\n"
                                  "MemoryName=Memory Face\r\n"
                                  "MemorySize=11\r\n"},
                    RoundTripCase{
                        "LettersUnderMemSizeBecomeTheDefault", "[Main]\nMemSize=abc\n",
                        "[Main]\nMemSize=32767\nVh=0\nVl=0\nPh=0\nPl=0\nInstr1=+\nInstr2=-\n"
                        "Instr3=>\nInstr4=<\nInstr5=.\nInstr6=,\nInstr7=[\nInstr8=]\n"
                        "[Font]\nSourceName=Editor Face\nSourceSize=9\nOutputName=Output Face\n"
                        "OutputSize=10\nMemoryName=Memory Face\nMemorySize=11\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsFile, EveryCharacterButLineBreaksComesBack) {
  test::TempDir dir;
  const auto file = dir / "config.ini";
  // Eight characters fit into one set, so 32 passes cover every byte value once. The file is
  // reused, which means that each pass after the first replaces the values of the one before.
  for (int c = 0; c < 256; c += 8) {
    Settings s;
    for (int i = 0; i < kInstructionCount; ++i)
      s.Machine.Instructions[static_cast<std::size_t>(i)] = static_cast<char>(c + i);
    ASSERT_EQ(SaveSettings(file, s), std::nullopt);
    // Only three values are expected to change. In the pass starting at 8 these are the tab, line
    // feed and carriage return at indexes 1, 2 and 5; all other bytes, zero and the upper half
    // included, must return unchanged.
    InstructionSet expected = s.Machine.Instructions;
    // A line break cannot live in a value and a tab is a blank around it: all read as a blank.
    for (char& e : expected)
      if (e == '\n' || e == '\r' || e == '\t') e = ' ';
    EXPECT_EQ(ToString(LoadSettings(file, kCurrent).Values.Machine.Instructions),
              ToString(expected))
        << "from " << c;
  }
}

TEST(SettingsFile, ABlankInstructionSurvivesARestart) {
  test::TempDir dir;
  Settings s;
  s.Machine.Instructions[4] = ' ';
  ASSERT_EQ(SaveSettings(dir / "config.ini", s), std::nullopt);
  const LoadedSettings loaded = LoadSettings(dir / "config.ini", kCurrent);
  // The blank around a value is dropped on reading, which leaves an empty value, and an empty
  // instruction is read as a blank again. Were it treated as missing, the standard "." would come
  // back here.
  EXPECT_EQ(loaded.Values.Machine.Instructions[4], ' ');
  EXPECT_TRUE(loaded.ShowWarning);
}

TEST(SettingsFile, AllNineteenKeysAreWrittenEveryTime) {
  test::TempDir dir;
  const auto file = dir / "config.ini";
  // Starts from a complete file, so the save has to replace values in place and has nothing to
  // append.
  test::WriteBytes(file, kCreatedFromNothing);
  Settings s = LoadSettings(file, kCurrent).Values;
  s.SourceName = "Liberation Mono";
  s.MemorySize = 14;
  // Much shorter than the 32767 it replaces, so leftover digits or bytes at the end would show in
  // the comparison.
  s.Machine.MemSize = 2;
  s.Machine.FatalPtrLow = 1;
  s.Machine.Instructions[7] = 'e';
  ASSERT_EQ(SaveSettings(file, s), std::nullopt);
  std::string expected = kCreatedFromNothing;
  // The expected text is made by exchanging single lines of the original, which leaves order and
  // line ends untouched. Each search text must occur in it: std::string::replace throws if find
  // returns npos.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"SourceName=Editor Face", "SourceName=Liberation Mono"},
        {"MemorySize=11", "MemorySize=14"},
        {"MemSize=32767", "MemSize=2"},
        {"Pl=0", "Pl=1"},
        {"Instr8=]", "Instr8=e"}})
    expected.replace(expected.find(from), from.size(), to);
  EXPECT_EQ(test::ReadBytes(file), expected);
}

TEST(SettingsFile, AFailedWriteReportsTheFileAndChangesNothing) {
  test::TempDir dir;
  // Permission bits do not stop root, but nothing can be written below a regular file.
  test::WriteBytes(dir / "tapewright", "a program, not a folder");
  // The regular file is passed as if it were the program's folder, which gives a path below it
  // that cannot be created.
  const auto file = SettingsFilePath(dir / "tapewright");
  Settings s = Defaults();
  s.Machine.MemSize = 1234;
  s.Machine.Instructions[0] = 'p';
  const std::string before = Describe(s);

  const auto error = SaveSettings(file, s);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find(file.string()), std::string::npos) << *error;
  EXPECT_NE(error->find("Not a directory"), std::string::npos) << *error;
  // Saving must not alter the settings it was given, so the caller can go on with them and try
  // again.
  EXPECT_EQ(Describe(s), before);
  // Nothing new may be left in the folder, and the file in the way must still hold its old text.
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"tapewright"});
  EXPECT_EQ(test::ReadBytes(dir / "tapewright"), "a program, not a folder");
}

TEST(SettingsFile, AnUnreadableFileIsNotOverwritten) {
  test::TempDir dir;
  // Writing without reading would lose whatever the file holds, so the save gives up.
  std::filesystem::create_directory(dir / "config.ini");
  // Something inside the folder makes it visible if the save were to remove or replace it.
  test::WriteBytes(dir / "config.ini" / "inside", "kept");
  const auto error = SaveSettings(dir / "config.ini", Defaults());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find((dir / "config.ini").string()), std::string::npos) << *error;
  EXPECT_EQ(test::ReadBytes(dir / "config.ini" / "inside"), "kept");

  // Loading it is no error: the defaults, silently.
  EXPECT_EQ(Describe(LoadSettings(dir / "config.ini", kCurrent).Values), Describe(Defaults()));
}

struct LocationCase {
  const char* name;
  // Given as a plain value, so the rule can be tested without changing the permissions of a real
  // folder.
  bool writable;
  // An empty string stands for a variable that is not set; the same holds for the home folder.
  std::string xdgConfigHome;
  std::string home;
  std::string file;
  SettingsPlace place;
};

void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, PortableCopiesKeepTheFileBesideTheProgram) {
  const LocationCase& c = GetParam();
  const SettingsLocation at =
      ChooseSettingsLocation("/opt/tw", c.writable, c.xdgConfigHome, c.home);
  EXPECT_EQ(at.File, std::filesystem::path(c.file));
  EXPECT_EQ(at.Place, c.place);
}

// The cases follow the order of the choice. A writable program folder wins over everything.
// Otherwise an absolute XDG folder is used, so "/cfg" gives "/cfg/tapewright/config.ini"; a
// relative one such as "cfg" is passed over in favour of ".config" below the home folder. With
// neither available, the file stays beside the program even though that folder is not writable, so
// there is a path in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLocationTest,
    testing::Values(LocationCase{"WritableFolderWinsOverTheEnvironment", true, "/cfg", "/home/u",
                                 "/opt/tw/config.ini", SettingsPlace::BesideProgram},
                    LocationCase{"ReadOnlyFolderUsesXdgConfigHome", false, "/cfg", "/home/u",
                                 "/cfg/tapewright/config.ini", SettingsPlace::PerUser},
                    LocationCase{"UnsetXdgConfigHomeMeansDotConfig", false, "", "/home/u",
                                 "/home/u/.config/tapewright/config.ini", SettingsPlace::PerUser},
                    LocationCase{"RelativeXdgConfigHomeIsIgnored", false, "cfg", "/home/u",
                                 "/home/u/.config/tapewright/config.ini", SettingsPlace::PerUser},
                    LocationCase{"NoHomeAtAllStaysBesideTheProgram", false, "", "",
                                 "/opt/tw/config.ini", SettingsPlace::BesideProgram}),
    [](const testing::TestParamInfo<LocationCase>& p) { return std::string(p.param.name); });

TEST(SettingsLocationOnDisk, AFolderIsWritableOnlyWhenAFileCanBeCreatedInIt) {
  test::TempDir dir;
  // The answer comes from really creating a file and not from reading permission bits, which is
  // why the next check looks for leftovers.
  EXPECT_TRUE(CanCreateFilesIn(dir.path()));
  EXPECT_TRUE(test::Listing(dir.path()).empty()) << "the probe must not stay behind";
  // A regular file in place of the folder stops the probe also for root.
  test::WriteBytes(dir / "plain", "");
  EXPECT_FALSE(CanCreateFilesIn(dir / "plain"));
  // A folder that does not exist counts as not writable.
  EXPECT_FALSE(CanCreateFilesIn(dir / "missing"));
}

}  // namespace
}  // namespace tw
