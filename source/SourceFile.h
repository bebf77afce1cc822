#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "machine/ProgramIO.h"

namespace tw {

// Why a file could not be read or written: the text of the error box, naming the file and
// giving the system's reason.
struct FileError {
  QString message;
};

// Reads a whole file as 8-bit text with every line break turned into CR LF.
std::variant<std::string, FileError> LoadSourceFile(const QString& path,
                                                    std::int64_t maxBytes = kMaxSourceBytes);

// Writes exactly `bytes`, replacing any file of that name. The file is written whole or not at
// all: after a failure the old file, if any, is untouched.
std::optional<FileError> SaveSourceFile(const QString& path, std::string_view bytes);

}  // namespace tw
