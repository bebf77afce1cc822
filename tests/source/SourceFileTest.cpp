#include "source/SourceFile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "machine/ProgramIO.h"

namespace tw {
namespace {

class SourceFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  void Write(const QString& name, std::string_view bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
  }

  std::string Read(const QString& name) const {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  }

  static std::string Loaded(const std::variant<std::string, FileError>& result) {
    if (const auto* error = std::get_if<FileError>(&result)) {
      ADD_FAILURE() << error->message.toStdString();
      return {};
    }
    return std::get<std::string>(result);
  }

  QTemporaryDir dir_;
};

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST_F(SourceFileTest, EveryByteSurvivesOpenAndSave) {
  // CR and LF stand apart in the file; each becomes a CR LF of its own.
  const std::string bytes = AllBytes();
  Write("all.b", bytes);
  const std::string text = Loaded(LoadSourceFile(Path("all.b")));

  std::string expected = bytes;
  expected.replace(13, 1, "\r\n");
  expected.replace(10, 1, "\r\n");
  EXPECT_EQ(text, expected);

  ASSERT_FALSE(SaveSourceFile(Path("copy.b"), text).has_value());
  EXPECT_EQ(Read("copy.b"), expected);
  // A second round changes nothing more.
  EXPECT_EQ(Loaded(LoadSourceFile(Path("copy.b"))), expected);
}

TEST_F(SourceFileTest, LineBreaksBecomeCrLf) {
  const struct {
    std::string_view file;
    std::string_view text;
  } cases[] = {
      {"+\n-\n", "+\r\n-\r\n"},      // LF only
      {"+\r-\r", "+\r\n-\r\n"},      // lone CR
      {"+\r\n-", "+\r\n-"},          // already CR LF
      {"\n\r", "\r\n\r\n"},          // LF then CR are two breaks
      {"\r\r\n\n", "\r\n\r\n\r\n"},  // CR, CR LF, LF
      {"no break", "no break"},
  };
  for (const auto& c : cases) {
    Write("t.b", c.file);
    EXPECT_EQ(Loaded(LoadSourceFile(Path("t.b"))), c.text)
        << "file: " << ::testing::PrintToString(std::string(c.file));
    EXPECT_EQ(NormalizeLineBreaks(c.file), c.text);
  }
}

TEST_F(SourceFileTest, EmptyFileAndEmptyText) {
  Write("empty.b", "");
  EXPECT_EQ(Loaded(LoadSourceFile(Path("empty.b"))), "");

  Write("old.b", "something");
  ASSERT_FALSE(SaveSourceFile(Path("old.b"), "").has_value());
  EXPECT_TRUE(QFile::exists(Path("old.b")));
  EXPECT_EQ(Read("old.b"), "");
}

TEST_F(SourceFileTest, SaveReplacesWithExactlyTheBytes) {
  Write("prog.b", "a much longer old content\r\n");
  ASSERT_FALSE(SaveSourceFile(Path("prog.b"), "+\r\n-").has_value());
  EXPECT_EQ(Read("prog.b"), "+\r\n-");  // no line break added, nothing of the old text left
}

TEST_F(SourceFileTest, UnreadablePathsGiveTheReason) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.b"));
  const struct {
    QString path;
    const char* reason;
  } cases[] = {
      {Path("folder.b"), "Is a directory"},
      {Path("missing.b"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto result = LoadSourceFile(c.path);
    const auto* error = std::get_if<FileError>(&result);
    ASSERT_NE(error, nullptr) << c.path.toStdString();
    EXPECT_EQ(error->message,
              QStringLiteral("Cannot open file \"%1\". %2")
                  .arg(QDir::toNativeSeparators(c.path), QString::fromLatin1(c.reason)));
  }
}

TEST_F(SourceFileTest, TextLargerThanTheEditorIsRefused) {
  Write("big.b", "0123456789");
  EXPECT_EQ(Loaded(LoadSourceFile(Path("big.b"), 10)), "0123456789");
  EXPECT_TRUE(std::holds_alternative<FileError>(LoadSourceFile(Path("big.b"), 9)));

  // The line breaks grow the text past the limit although the file fits.
  Write("lf.b", "12345678\n");
  EXPECT_TRUE(std::holds_alternative<FileError>(LoadSourceFile(Path("lf.b"), 9)));
  EXPECT_EQ(Loaded(LoadSourceFile(Path("lf.b"), 10)), "12345678\r\n");
}

TEST_F(SourceFileTest, DeviceWithoutEndIsRefusedNotReadForever) {
  if (!QFile::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  EXPECT_TRUE(std::holds_alternative<FileError>(LoadSourceFile("/dev/zero", 1 << 20)));
}

TEST_F(SourceFileTest, UnwritableTargetGivesTheReasonAndWritesNothing) {
  // Tests may run as root, whom permissions do not stop; a regular file as a parent folder does.
  Write("plain", "keep");
  const QString target = Path("plain/prog.b");
  const auto error = SaveSourceFile(target, "+");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->message.contains(QDir::toNativeSeparators(target)))
      << error->message.toStdString();
  EXPECT_TRUE(error->message.endsWith("Not a directory")) << error->message.toStdString();
  EXPECT_EQ(Read("plain"), "keep");

  // A folder of the chosen name is not replaced either.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.b"));
  EXPECT_TRUE(SaveSourceFile(Path("folder.b"), "+").has_value());
  EXPECT_TRUE(QFileInfo(Path("folder.b")).isDir());
}

}  // namespace
}  // namespace tw
