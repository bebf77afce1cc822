#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/Alphabet.h"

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
  // Every value of an option that may repeat, in order.
  std::vector<std::string> Values(const std::string& name) const;
  bool Has(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

// Prints "tw COMMAND: message" and a hint to standard error; returns the usage status 2.
int UsageError(const char* command, const std::string& message);

// The options that several subcommands share. Each leaves its value alone when the option is
// absent and returns the usage message when the option is bad, an empty string otherwise.
std::string ReadMemSize(const OptionReader& options, std::int32_t& memSize);
std::string ReadInstructions(const OptionReader& options, InstructionSet& set);

// Reads a whole file as bytes; on failure returns nothing and sets the reason.
std::optional<std::string> ReadFileBytes(const std::string& path, std::string& reason);

}  // namespace tw::cli
