#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

// An INI profile held as the lines of the file, so that a write changes one line and leaves
// everything else (unknown sections and keys, comments, blank lines, line ends) as it was.
//
// Matching follows the profile functions of the Windows API: section and key names compare
// without regard to ASCII case and without the blanks around them; the first section of a name
// and the first key of a name in it are the ones read and written. A value is everything after
// the first '=' without the blanks around it, so "," ";" "[" "]" "=" are ordinary values.
class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view bytes);

  // The value of a key, or nothing when the section or the key is missing.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Only a whole decimal number that fits 32 bits counts; anything else gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;

  // Replaces the key where it stands, or adds it at the end of its section, or adds the section
  // at the end of the file. A value stops at its first line break, which could not be read back.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  std::string Serialize() const;

 private:
  struct Line {
    std::string text;
    std::string end;  // "\r\n", "\n" or empty for a last line without a break
  };

  std::optional<std::size_t> FindSection(std::string_view section) const;
  std::size_t SectionEnd(std::size_t header) const;
  std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
  std::string NewLineEnd() const;

  std::vector<Line> lines_;
};

// Whole decimal numbers with an optional sign, within 32 bits.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

struct IniFileError {
  std::string message;  // names the file and gives the system's reason
};

// A missing file reads as an empty profile; any other failure is an error.
std::variant<IniFile, IniFileError> ReadIniFile(const std::filesystem::path& file);

// Writes the profile whole or not at all: the bytes go to a new file beside the target, which
// then replaces the target in one rename. On failure the target is as it was.
std::optional<IniFileError> WriteIniFile(const std::filesystem::path& file, const IniFile& ini);

}  // namespace tw
