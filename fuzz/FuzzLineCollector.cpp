// The console line collector: whatever the bytes and however the reads split them, the entries
// are the same, hold at most 256 characters and no line break or zero byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/ConsoleApp.h"

namespace {

// Feeds the bytes in the pieces that the cuts mark off, then the rest, and ends with Finish. The
// cuts must ascend.
std::vector<std::string> Collect(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> output;
  int calls = 0;
  const tw::OutputLineHandler count = [&](const std::vector<std::string>&) { ++calls; };
  tw::LineCollector collector(output, count);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Cuts that lie beyond the text are skipped, and a repeated one feeds an empty piece: cuts 2,
    // 2, 9 on five bytes feed 2, 0 and then the last 3.
    if (cut < from || cut > bytes.size()) continue;
    collector.Feed(std::string_view(bytes).substr(from, cut - from));
    from = cut;
  }
  collector.Feed(std::string_view(bytes).substr(from));
  collector.Finish();
  // Entries must not appear without the handler having been called at least once.
  if (!output.empty() && calls == 0) std::abort();
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::size_t> cuts;
  const int pieces = in.ConsumeIntegralInRange(0, 16);
  for (int i = 0; i < pieces; ++i) cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
  // Unsorted, a cut below its predecessor would be dropped by Collect and that split never tried.
  std::sort(cuts.begin(), cuts.end());
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  const std::vector<std::string> whole = Collect(bytes, {});
  if (Collect(bytes, cuts) != whole) std::abort();
  for (const std::string& entry : whole) {
    if (entry.size() > static_cast<std::size_t>(tw::LineCollector::kMaxLine)) std::abort();
    // The length 3 keeps the zero byte in the set; without it the string would end before it.
    if (entry.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) std::abort();
  }
  return 0;
}
