#include "settings/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <system_error>

namespace tw {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// The name of a section header line "[name]", or nothing for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// The key of a value line "key=value"; comment lines and lines without '=' have none.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

std::string SystemReason(int error) {
  return std::generic_category().message(error);
}

IniFileError MakeError(std::string_view action, const std::filesystem::path& file,
                       const std::string& reason) {
  return IniFileError{std::string(action) + " \"" + file.string() + "\": " + reason};
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  text = Trim(text);
  // from_chars takes a minus sign but no plus.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile ini;
  // A line ends at CR LF, LF or a lone CR; each line keeps its own end for writing back.
  while (!bytes.empty()) {
    const auto brk = bytes.find_first_of("\r\n");
    Line line;
    if (brk == std::string_view::npos) {
      line.text = std::string(bytes);
      bytes = {};
    } else {
      line.text = std::string(bytes.substr(0, brk));
      const bool crlf = bytes[brk] == '\r' && brk + 1 < bytes.size() && bytes[brk + 1] == '\n';
      line.end = crlf ? "\r\n" : std::string(1, bytes[brk]);
      bytes.remove_prefix(brk + line.end.size());
    }
    ini.lines_.push_back(std::move(line));
  }
  return ini;
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  const std::string_view wanted = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = HeaderName(lines_[i].text);
    if (name && SameName(*name, wanted)) return i;
  }
  return std::nullopt;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text)) ++i;
  return i;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t header, std::string_view key) const {
  const std::string_view wanted = Trim(key);
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto name = KeyOf(lines_[i].text);
    if (name && SameName(*name, wanted)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const auto header = FindSection(section);
  if (!header) return std::nullopt;
  const auto line = FindKey(*header, key);
  if (!line) return std::nullopt;
  const std::string& text = lines_[*line].text;
  return std::string(Trim(std::string_view(text).substr(text.find('=') + 1)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  if (auto value = Find(section, key)) return *value;
  return std::string(defaultValue);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
  const auto value = Find(section, key);
  if (!value) return defaultValue;
  return ParseWholeNumber(*value).value_or(defaultValue);
}

std::string IniFile::NewLineEnd() const {
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\r\n";
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const std::string end = NewLineEnd();
  const auto header = FindSection(section);
  if (header) {
    if (const auto line = FindKey(*header, key)) {
      // Keep the line up to its value as it was written, so only the value changes.
      std::string& text = lines_[*line].text;
      const auto start = text.find_first_not_of(kBlanks, text.find('=') + 1);
      if (start != std::string::npos) text.erase(start);
      text.append(value);
      return;
    }
    // A new key goes after the section's last non-blank line, ahead of any blank separator.
    std::size_t at = SectionEnd(*header);
    while (at > *header + 1 && Trim(lines_[at - 1].text).empty()) --at;
    if (lines_[at - 1].end.empty()) lines_[at - 1].end = end;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::string(Trim(key)) + "=" + std::string(value), end});
    return;
  }
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
  lines_.push_back(Line{"[" + std::string(Trim(section)) + "]", end});
  lines_.push_back(Line{std::string(Trim(key)) + "=" + std::string(value), end});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.end;
  }
  return out;
}

std::variant<IniFile, IniFileError> ReadIniFile(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.string().c_str(), "rb");
  if (!f) {
    const int error = errno;
    // A file that is not there, or whose folder is not one, is simply not there yet.
    if (error == ENOENT || error == ENOTDIR) return IniFile{};
    return MakeError("Cannot read", file, SystemReason(error));
  }
  std::string bytes;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) return MakeError("Cannot read", file, SystemReason(error));
  return IniFile::Parse(bytes);
}

std::optional<IniFileError> WriteIniFile(const std::filesystem::path& file, const IniFile& ini) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Writing through a link keeps the link and replaces the file it points to.
  fs::path target = file;
  if (fs::is_symlink(target, ec)) {
    fs::path linked = fs::read_symlink(target, ec);
    if (!ec) target = linked.is_absolute() ? linked : target.parent_path() / linked;
  }

  // The rename below would replace a file whatever its own permissions say; a file the user
  // made read-only is refused as any failed write would be. Checked on the bits, not with the
  // process's access rights, so an administrator's write is refused too.
  const fs::file_status existing = fs::status(target, ec);
  if (!ec && fs::is_regular_file(existing) &&
      (existing.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write)) == fs::perms::none)
    return MakeError("Cannot write", file, SystemReason(EACCES));

  const std::string bytes = ini.Serialize();
  std::random_device random;
  fs::path temp;
  std::FILE* f = nullptr;
  int error = 0;
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temp = target;
    temp += suffix;
    f = std::fopen(temp.string().c_str(), "wbx");  // never reuse a file that is already there
    error = errno;
    if (!f && error != EEXIST) break;
  }
  if (!f) return MakeError("Cannot write", file, SystemReason(error));

  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (!ok) error = errno;
  if (ok && std::fflush(f) != 0) {
    ok = false;
    error = errno;
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    fs::remove(temp, ec);
    return MakeError("Cannot write", file, SystemReason(error));
  }

  const fs::file_status old = fs::status(target, ec);
  if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(temp, ec);
    return MakeError("Cannot write", file, reason);
  }
  return std::nullopt;
}

}  // namespace tw
