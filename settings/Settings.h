#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "machine/MachineState.h"

namespace tw {

// Everything that lives in the settings file. Face names are 8-bit text like every text of the
// system; an empty face name is kept and written back, but leaves the control's face alone.
struct Settings {
  std::string SourceName = "Courier New";
  std::int32_t SourceSize = 8;
  std::string OutputName = "Courier New";
  std::int32_t OutputSize = 8;
  std::string MemoryName = "Courier New";
  std::int32_t MemorySize = 8;
  MachineSettings Machine;
};

// A missing font key takes the face and size that its control has when the settings load.
struct FontSetting {
  std::string Name;
  std::int32_t Size = 0;
};

struct ControlFonts {
  FontSetting Source;
  FontSetting Output;
  FontSetting Memory;
};

struct LoadedSettings {
  Settings Values;
  // Some instruction differs from the standard set: the warning panel must be shown. Loading
  // only ever shows the panel; it never hides it.
  bool ShowWarning = false;
};

// "config.ini" in the folder of the executable; the current folder plays no part.
std::filesystem::path SettingsFilePath(const std::filesystem::path& executableDir);

// Reads the settings file; anything missing or unreadable gives its default, silently. Never
// creates the file.
LoadedSettings LoadSettings(const std::filesystem::path& file, const ControlFonts& current);

// Writes all nineteen keys, each replaced where it stands, everything else in the file kept.
// The file is written whole or not at all. Returns the error to show (naming the file) when it
// could not be written.
std::optional<std::string> SaveSettings(const std::filesystem::path& file,
                                        const Settings& settings);

bool DiffersFromDefault(const InstructionSet& instructions);

// The text of the main window's warning panel, shown while the instruction set is not the
// standard one.
inline constexpr const char* kChangedInstructionsWarning =
    "WARNING: You have changed default Brainfuck instructions. **Some sources may not work!** "
    "If you want to convert code with default instructions use: Extras -> Convert to -> Code "
    "with my instructions. If you want to restore default BF instructions use \"Default\" "
    "button in Preferences window.";

// The character an instruction key stands for. The reader drops the blanks around a value, so
// the blank that a save writes for a blank instruction comes back empty: an empty value is read
// as that blank, and the choice survives a restart.
char InstructionFromValue(const std::string& value);

}  // namespace tw
