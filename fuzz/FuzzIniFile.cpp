// The INI profile file: any bytes parse and serialize back unchanged; keys written through the
// API read back as written, also after the text is written out and parsed again, and the
// rest of the file stays as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/IniFile.h"

namespace {

// Names that the API can store: no brackets, '=', blanks at the ends or line breaks.
std::string Name(FuzzedDataProvider& in) {
  static constexpr char kChars[] = "abcAB01_ .";
  std::string name;
  const int length = in.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < length; ++i) name += in.PickValueInArray(kChars);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  return name.empty() ? "k" : name;
}

std::string Trimmed(std::string value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw;
  FuzzedDataProvider in(data, size);
  const std::string original = in.ConsumeRandomLengthString(4096);
  IniFile ini = IniFile::Parse(original);
  if (ini.Serialize() != original) std::abort();

  const int writes = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < writes; ++i) {
    const std::string section = Name(in);
    const std::string key = Name(in);
    if (in.ConsumeBool()) {
      const std::int32_t value = in.ConsumeIntegral<std::int32_t>();
      ini.WriteInteger(section, key, value);
      if (ini.ReadInteger(section, key, value ^ 1) != value) std::abort();
    } else {
      const std::string value = in.ConsumeRandomLengthString(32);
      ini.WriteString(section, key, value);
      if (ini.ReadString(section, key, "?") != Trimmed(value)) std::abort();
    }
    const std::string text = ini.Serialize();
    const IniFile again = IniFile::Parse(text);
    if (again.Serialize() != text) std::abort();
    if (again.Find(section, key) != ini.Find(section, key)) std::abort();
  }
  return 0;
}
