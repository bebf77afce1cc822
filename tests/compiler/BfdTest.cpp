// The stand-in compiler as the compile commands see it: run hidden through the console runner,
// answering with its markers, writing the program beside its source.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiler/ConsoleApp.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

class BfdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw-bfd-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The compiler's answer as the commands search it: all lines joined.
  std::string Compile(const fs::path& source) {
    Lines out;
    tw::RunHiddenConsole("bfd.com", source.string(), out, {}, TW_BFD_DIR);
    std::string joined;
    for (const auto& line : out) joined += line + "\r\n";
    return joined;
  }
  static std::uintmax_t Size(const fs::path& p) { return fs::file_size(p); }

  fs::path dir_;
};

bool Has(const std::string& answer, const char* marker) {
  return answer.find(marker) != std::string::npos;
}

TEST_F(BfdTest, WritesTheProgramBesideItsSourceUnderTheDotComName) {
  fs::create_directory(dir_ / "a.dir");
  const struct {
    const char* source;
    const char* target;
  } cases[] = {
      {"hello.b", "hello.com"},
      {"my.prog.b", "my.prog.com"},
      {"noext", "noext.com"},
      {"a.dir/inner", "a.dir/inner.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const fs::path source = Write(c.source, "++++++++[>++++++++<-]>+.\r\n");
    const std::string answer = Compile(source);
    EXPECT_TRUE(Has(answer, "File assembled")) << answer;
    EXPECT_FALSE(Has(answer, "ERR:") || Has(answer, "WRN:")) << answer;
    ASSERT_TRUE(fs::exists(dir_ / c.target));
    EXPECT_GT(Size(dir_ / c.target), 0u);
    EXPECT_LE(Size(dir_ / c.target), 0xFF00u);  // what DOS loads as a .com
  }
  // Each message is a line of its own (CR LF), so the runner keeps them apart.
  Lines out;
  tw::RunHiddenConsole("bfd.com", (dir_ / "hello.b").string(), out, {}, TW_BFD_DIR);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2].rfind("File assembled", 0), 0u) << out[out.size() - 2];
}

TEST_F(BfdTest, BracketsThatDoNotPairUpAreALoopError) {
  const struct {
    const char* program;
    const char* where;
  } cases[] = {
      {"][", "\"]\" at line 1, column 1"},
      {"+[", "\"[\" at line 1, column 2"},
      {"[[]", "\"[\" at line 1, column 1"},
      {"+\r\n[]]", "\"]\" at line 2, column 3"},
      {"+++++[>+++++++>++<<-]>.>.][", "\"]\" at line 1, column 26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string answer = Compile(Write("loop.b", c.program));
    EXPECT_TRUE(Has(answer, "ERR: Loop")) << answer;
    EXPECT_TRUE(Has(answer, c.where)) << answer;
    EXPECT_FALSE(Has(answer, "File assembled")) << answer;
    EXPECT_FALSE(fs::exists(dir_ / "loop.com"));
  }
}

TEST_F(BfdTest, FilesThatCannotBeReadOrWrittenAreAFileError) {
  const std::string missing = Compile(dir_ / "missing.b");
  EXPECT_TRUE(Has(missing, "ERR: File")) << missing;

  // A folder where the program should go cannot be written (root ignores permissions).
  Write("blocked.b", "+.");
  fs::create_directory(dir_ / "blocked.com");
  const std::string blocked = Compile(dir_ / "blocked.b");
  EXPECT_TRUE(Has(blocked, "ERR: File")) << blocked;
  EXPECT_FALSE(Has(blocked, "File assembled")) << blocked;

  // A source named .com would be replaced by its own program.
  Write("self.com", "+.");
  const std::string self = Compile(dir_ / "self.com");
  EXPECT_TRUE(Has(self, "ERR: File")) << self;
  std::ifstream in(dir_ / "self.com");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "+.");
}

TEST_F(BfdTest, EmptyAndCommentOnlyProgramsCompile) {
  for (const char* program : {"", "just a comment\r\n"}) {
    SCOPED_TRACE(program);
    const std::string answer = Compile(Write("empty.b", program));
    EXPECT_TRUE(Has(answer, "File assembled")) << answer;
    fs::remove(dir_ / "empty.com");
  }
}

TEST_F(BfdTest, LongProgramsWarnAboutTheSmallerTapeOrDoNotFit) {
  // Every +> pair is its own step: about five bytes of code each.
  std::string longer;
  for (int i = 0; i < 7000; ++i) longer += "+>";
  const std::string warned = Compile(Write("long.b", longer));
  EXPECT_TRUE(Has(warned, "WRN: Range")) << warned;
  EXPECT_TRUE(Has(warned, "16384 cells")) << warned;
  EXPECT_TRUE(Has(warned, "File assembled")) << warned;
  EXPECT_TRUE(fs::exists(dir_ / "long.com"));

  std::string tooLong;
  for (int i = 0; i < 14000; ++i) tooLong += "+>";
  const std::string refused = Compile(Write("huge.b", tooLong));
  EXPECT_TRUE(Has(refused, "ERR: File")) << refused;
  EXPECT_FALSE(Has(refused, "File assembled")) << refused;
  EXPECT_FALSE(fs::exists(dir_ / "huge.com"));
}

}  // namespace
