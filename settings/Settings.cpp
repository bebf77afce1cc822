/*
 * Translates between the INI profile and the Settings structure, using the same section and key
 * names in both directions. Loading starts from an empty profile, replaces it if the file could be
 * read, and lets each missing key fall back to its own default. Saving reads the file again,
 * overwrites the known keys in that profile and writes it back, so the two directions share no
 * state except the file.
 */
#include "settings/Settings.h"

#include <variant>

#include "settings/IniFile.h"

namespace tw {

namespace {

constexpr const char* kFont = "Font";
constexpr const char* kMain = "Main";
constexpr std::int32_t kDefaultMemSize = 32767;

// Key numbers start at 1, so array element 0 is stored as "Instr1".
std::string InstructionKey(int position) {
  return "Instr" + std::to_string(position);
}

// A switch is one byte: only the low eight bits of the number count, so 256 is off.
std::uint8_t ReadSwitch(const IniFile& ini, const char* key) {
  // Going through an unsigned type keeps the masking well defined for negative numbers: -1 becomes
  // 0xFFFFFFFF, then 255, which is on.
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ini.ReadInteger(kMain, key, 0)) &
                                   0xFFu);
}

void ReadFont(const IniFile& ini, const char* nameKey, const char* sizeKey,
              const FontSetting& current, std::string& name, std::int32_t& size) {
  // Name and size fall back separately, so a file with only the name still takes the control's
  // current size.
  name = ini.ReadString(kFont, nameKey, current.Name);
  size = ini.ReadInteger(kFont, sizeKey, current.Size);
}

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& executableDir) {
  return executableDir / "config.ini";
}

bool DiffersFromDefault(const InstructionSet& instructions) {
  return instructions != DefaultInstructions;
}

// Only the first byte counts, so a value of "ab" gives 'a'.
char InstructionFromValue(const std::string& value) {
  return value.empty() ? ' ' : value.front();
}

LoadedSettings LoadSettings(const std::filesystem::path& file, const ControlFonts& current) {
  // Stays empty when the read fails, which makes every lookup below return its default.
  IniFile ini;
  if (auto read = ReadIniFile(file); std::holds_alternative<IniFile>(read))
    ini = std::move(std::get<IniFile>(read));

  LoadedSettings loaded;
  Settings& s = loaded.Values;
  ReadFont(ini, "SourceName", "SourceSize", current.Source, s.SourceName, s.SourceSize);
  ReadFont(ini, "OutputName", "OutputSize", current.Output, s.OutputName, s.OutputSize);
  ReadFont(ini, "MemoryName", "MemorySize", current.Memory, s.MemoryName, s.MemorySize);

  MachineSettings& m = s.Machine;
  m.MemSize = ini.ReadInteger(kMain, "MemSize", kDefaultMemSize);
  m.FatalValueHigh = ReadSwitch(ini, "Vh");
  m.FatalValueLow = ReadSwitch(ini, "Vl");
  m.FatalPtrHigh = ReadSwitch(ini, "Ph");
  m.FatalPtrLow = ReadSwitch(ini, "Pl");
  for (int n = 1; n <= kInstructionCount; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    // The fallback is the standard character and not an empty text, because InstructionFromValue
    // would turn an empty text into a blank.
    const std::string value =
        ini.ReadString(kMain, InstructionKey(n), std::string(1, DefaultInstructions[i]));
    m.Instructions[i] = InstructionFromValue(value);
  }
  // Compared after all characters are filled in, so one changed key is enough to ask for the
  // warning.
  loaded.ShowWarning = DiffersFromDefault(m.Instructions);
  return loaded;
}

std::optional<std::string> SaveSettings(const std::filesystem::path& file,
                                        const Settings& settings) {
  // Read first: the keys and sections that the program does not know must survive the save.
  auto read = ReadIniFile(file);
  // Stops before anything is written: going on with an empty profile would replace a file whose
  // contents could not be read. A missing file is no error here, so a first save can create it.
  if (auto* error = std::get_if<IniFileError>(&read)) return error->message;
  // Refers to the profile inside read, so the writes below edit it in place and read must stay
  // alive until WriteIniFile returns.
  IniFile& ini = std::get<IniFile>(read);

  ini.WriteString(kFont, "SourceName", settings.SourceName);
  ini.WriteInteger(kFont, "SourceSize", settings.SourceSize);
  ini.WriteString(kFont, "OutputName", settings.OutputName);
  ini.WriteInteger(kFont, "OutputSize", settings.OutputSize);
  ini.WriteString(kFont, "MemoryName", settings.MemoryName);
  ini.WriteInteger(kFont, "MemorySize", settings.MemorySize);

  const MachineSettings& m = settings.Machine;
  ini.WriteInteger(kMain, "MemSize", m.MemSize);
  ini.WriteInteger(kMain, "Vh", m.FatalValueHigh);
  ini.WriteInteger(kMain, "Vl", m.FatalValueLow);
  ini.WriteInteger(kMain, "Ph", m.FatalPtrHigh);
  ini.WriteInteger(kMain, "Pl", m.FatalPtrLow);
  for (int n = 1; n <= kInstructionCount; ++n)
    ini.WriteString(kMain, InstructionKey(n),
                    std::string(1, m.Instructions[static_cast<std::size_t>(n - 1)]));

  if (auto error = WriteIniFile(file, ini)) return error->message;
  return std::nullopt;
}

}  // namespace tw
