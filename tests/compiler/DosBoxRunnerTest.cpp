/*
 * Drives the DOSBox runner against a shell script planted as dosbox in a private temporary folder,
 * so no emulator has to be installed. The fixture makes two folders, bin and empty, and each test
 * passes one of them to the runner as the place to search. The script writes its arguments and
 * then a marker file beside those folders, where the first test looks once RunAndWait returns.
 */
#include "compiler/DosBoxRunner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosBoxRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tw-dosbox-runner-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern must be writable.
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directory(dir_ / "bin");
    fs::create_directory(dir_ / "empty");
  }
  void TearDown() override { fs::remove_all(dir_); }
  QString Dir(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
  fs::path dir_;
};

TEST_F(DosBoxRunnerTest, MountsTheFolderRunsTheProgramPausesAndWaits) {
  // Stands in for the emulator: notes its arguments, then takes a while to close.
  const fs::path fake = dir_ / "bin" / "dosbox";
  // The temporary stream closes when this statement ends, so the script is complete before it
  // runs.
  std::ofstream(fake) << "#!/bin/sh\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                      << (dir_ / "args").string() << "'\nsleep 0.3\ntouch '"
                      << (dir_ / "closed").string() << "'\n";
  ::chmod(fake.c_str(), 0755);

  tw::DosBoxRunner runner({Dir("bin")});
  EXPECT_EQ(runner.Locate(), QString::fromStdString(fake.string()));
  EXPECT_TRUE(runner.RunAndWait("/some dir/work", "TEMP17.COM"));
  EXPECT_TRUE(fs::exists(dir_ / "closed"));  // returned only after the window closed
  EXPECT_EQ(ReadAll(dir_ / "args"),
            "-c\nmount c \"/some dir/work\"\n-c\nc:\n-c\nTEMP17.COM\n-c\npause\n-c\nexit\n");
}

TEST_F(DosBoxRunnerTest, NoEmulatorInstalled) {
  tw::DosBoxRunner runner({Dir("empty")});
  EXPECT_TRUE(runner.Locate().isEmpty());
  EXPECT_FALSE(runner.RunAndWait(Dir("empty"), "TEMP1.COM"));
}

}  // namespace
