#include "source/SourceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "machine/ProgramIO.h"

namespace tw {

namespace {

QString Failure(const char* what, const QString& path, const QString& reason) {
  return QStringLiteral("%1 \"%2\". %3")
      .arg(QString::fromLatin1(what), QDir::toNativeSeparators(path), reason);
}

QString TooLarge() {
  return QStringLiteral("The text is larger than the editor can hold");
}

}  // namespace

std::variant<std::string, FileError> LoadSourceFile(const QString& path, std::int64_t maxBytes) {
  // Qt's own wording for a folder is not a sentence; the system's is.
  if (QFileInfo(path).isDir())
    return FileError{
        Failure("Cannot open file", path, QString::fromLocal8Bit(std::strerror(EISDIR)))};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return FileError{Failure("Cannot open file", path, file.errorString())};
  if (file.size() > maxBytes) return FileError{Failure("Cannot open file", path, TooLarge())};

  // Read in pieces rather than trusting the size: devices and pipes report 0 and may never end.
  std::string bytes;
  constexpr qint64 kChunk = 1 << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    const qint64 got = file.read(bytes.data() + had, kChunk);
    if (got < 0) return FileError{Failure("Cannot read file", path, file.errorString())};
    bytes.resize(had + static_cast<std::size_t>(got));
    if (got == 0) break;
    if (static_cast<std::int64_t>(bytes.size()) > maxBytes) break;
  }

  std::string text = NormalizeLineBreaks(bytes);
  if (static_cast<std::int64_t>(text.size()) > maxBytes)
    return FileError{Failure("Cannot open file", path, TooLarge())};
  return text;
}

std::optional<FileError> SaveSourceFile(const QString& path, std::string_view bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return FileError{Failure("Cannot create file", path, file.errorString())};
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return FileError{Failure("Cannot write file", path, reason)};
  }
  if (!file.commit()) return FileError{Failure("Cannot write file", path, file.errorString())};
  return std::nullopt;
}

}  // namespace tw
