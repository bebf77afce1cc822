#pragma once

#include <string>
#include <vector>

namespace tw::cli {

// Each subcommand takes the arguments after its name and returns the exit status.
int RunCommand(const std::vector<std::string>& args);
int ConvertCommand(const std::vector<std::string>& args);
int RemapCommand(const std::vector<std::string>& args);
int StripCommand(const std::vector<std::string>& args);
int RandomCommand(const std::vector<std::string>& args);
// The version and the settings file that the window beside tw uses.
int VersionCommand(int argc, char** argv);

}  // namespace tw::cli
