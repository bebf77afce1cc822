#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tw::cli {

// A small option reader shared by the subcommands: "--name VALUE" and "--name=VALUE" for
// options with a value, "--name" for switches, everything else positional. "--" ends options.
class OptionReader {
 public:
  OptionReader(std::vector<std::string> args, std::vector<std::string> valued,
               std::vector<std::string> switches);

  // An empty string when all is well, else the message for standard error.
  const std::string& Error() const { return error_; }
  std::optional<std::string> Value(const std::string& name) const;
  bool Has(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Reads a whole file as bytes; on failure returns nothing and sets the reason.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason);

}  // namespace tw::cli
