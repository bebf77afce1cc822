/*
 * Sorts a subcommand's arguments into named values and positional words, then turns some of those
 * values into settings. The constructor does all the parsing and stops at the first bad option, so
 * a caller checks Error() before it relies on the rest. The lookups scan one list kept in
 * command-line order. The shared readers build on them and report trouble as text, which
 * UsageError prints while supplying exit status 2.
 */
#include "cli/Options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "machine/ProgramIO.h"

namespace tw::cli {

OptionReader::OptionReader(std::vector<std::string> args, std::vector<std::string> valued,
                           std::vector<std::string> switches) {
  auto known = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      positional_.insert(positional_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    // A lone "-" or a single-dash word such as "-x" counts as positional, not as an unknown
    // option.
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      positional_.push_back(a);
      continue;
    }
    const auto eq = a.find('=');
    // Without "=", eq is npos and substr yields the whole argument; "--memsize=500" gives the name
    // "--memsize" and the value "500".
    const std::string name = a.substr(0, eq);
    if (known(valued, name)) {
      if (eq != std::string::npos) {
        values_.emplace_back(name, a.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even if it starts with "--";
        // advancing i keeps it from being parsed again.
        values_.emplace_back(name, args[++i]);
      } else {
        error_ = "option " + name + " needs a value";
        return;
      }
    } else if (known(switches, name) && eq == std::string::npos) {
      // The empty value is only a marker: Has() asks whether an entry exists, not what it holds.
      values_.emplace_back(name, "");
    } else {
      error_ = "unknown option " + a;
      return;
    }
  }
}

std::vector<std::string> OptionReader::Values(const std::string& name) const {
  std::vector<std::string> all;
  for (const auto& [n, v] : values_)
    if (n == name) all.push_back(v);
  return all;
}

std::optional<std::string> OptionReader::Value(const std::string& name) const {
  // The last occurrence wins: "--memsize 10 --memsize=20" yields "20".
  std::optional<std::string> last;
  for (const auto& [n, v] : values_)
    if (n == name) last = v;
  return last;
}

bool OptionReader::Has(const std::string& name) const {
  return Value(name).has_value();
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "tw %s: %s\n(tw --help lists the options)\n", command, message.c_str());
  return 2;
}

std::string ReadMemSize(const OptionReader& options, std::int32_t& memSize) {
  const auto text = options.Value("--memsize");
  if (!text) return {};
  std::size_t used = 0;
  long long value = -1;
  try {
    value = std::stoll(*text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The used count rejects trailing text: "12x" parses as 12 but uses 2 of 3 characters. For an
  // empty value used and size are both 0, so the initial -1 is what rejects it.
  if (used != text->size() || value < 0 || value > 2147483646)
    return "--memsize takes a whole number from 0 to 2147483646";
  memSize = static_cast<std::int32_t>(value);
  return {};
}

std::string ReadInstructions(const OptionReader& options, InstructionSet& set) {
  const auto chars = options.Value("--instructions");
  if (chars && !ParseInstructionSet(*chars, set))
    return "--instructions takes exactly eight characters, in the order + - > < . , [ ]";
  return {};
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason) {
  // Plain C streams: a read error (a directory, /proc/self/mem) is a status here, where an
  // ifstream would throw from inside its buffer.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  // Room for the whole file up front, so that a big source is held once and not regrown.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is only a hint; if it cannot be had, the loop below still reads to the end and the
  // string grows as needed.
  if (!ec && size < bytes.max_size()) bytes.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  std::size_t got;
  bool tooLarge = false;
  while (!tooLarge && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    bytes.append(chunk, got);
    // Positions in a program are 32-bit; a device such as /dev/zero would never end.
    tooLarge = static_cast<std::int64_t>(bytes.size()) > kMaxSourceBytes;
  }
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(f);
  if (failed) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  if (tooLarge) {
    reason = "larger than the longest program the machine can hold";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tw::cli
