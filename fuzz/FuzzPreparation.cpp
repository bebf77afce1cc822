// Program preparation on any text and any instruction set: the refusals, the masked text, the
// jump table's pairs and the run lengths must agree with what they claim.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/Preparation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw;
  FuzzedDataProvider in(data, size);
  InstructionSet set = DefaultInstructions;
  if (in.ConsumeBool())
    for (char& c : set) c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
  const std::string text = in.ConsumeRemainingBytesAsString();
  const OpTable ops(set);

  const auto refusal = CheckSource(text, set);
  if (text.empty() != (refusal == std::optional<std::string>("Can't run empty script")))
    std::abort();

  std::string masked = text;
  const std::int32_t count = MaskProgram(masked, set);
  if (count != CountInstructions(text, set) || masked.size() != text.size()) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i)
    if (masked[i] != (ops.IsInstruction(text[i]) ? text[i] : MaskChar)) std::abort();

  std::vector<std::int32_t> jumps;
  const auto unmatched = BuildJumpTable(masked, set, jumps);
  // With eight distinct characters, CheckSource's count of brackets and the table agree; a
  // hand-edited set that gives a bracket's character an earlier position too is counted as
  // a bracket by CheckSource only, and one that holds MaskChar makes every comment that
  // instruction in the masked text only.
  const std::string chars(set.begin(), set.end());
  bool distinct = chars.find(MaskChar) == std::string::npos;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars.find(chars[i], i + 1) != std::string::npos) distinct = false;
  if (distinct && !unmatched && refusal && !text.empty()) std::abort();
  if (!unmatched) {
    if (jumps.size() != masked.size() + 1) std::abort();
    for (std::size_t pos = 1; pos <= masked.size(); ++pos) {
      const Op op = ops(masked[pos - 1]);
      const std::int32_t j = jumps[pos];
      if (op != Op::LoopStart && op != Op::LoopEnd) {
        if (j != 0) std::abort();
        continue;
      }
      // The partner of pos is j - 1, and its partner is pos again.
      if (j < 2 || static_cast<std::size_t>(j - 1) > masked.size()) std::abort();
      const auto partner = static_cast<std::size_t>(j - 1);
      if (jumps[partner] != static_cast<std::int32_t>(pos) + 1) std::abort();
      if ((op == Op::LoopStart) != (partner > pos)) std::abort();
    }
  }

  std::vector<std::int32_t> runs;
  BuildRunLengths(masked, set, runs);
  if (runs.size() != masked.size() + 1) std::abort();
  for (std::size_t pos = 1; pos <= masked.size();) {
    const Op op = ops(masked[pos - 1]);
    if (op > Op::Left) {
      if (runs[pos] != 0) std::abort();
      ++pos;
      continue;
    }
    const auto run = static_cast<std::size_t>(runs[pos]);
    if (run < 1 || pos + run - 1 > masked.size()) std::abort();
    for (std::size_t k = pos; k < pos + run; ++k)
      if (masked[k - 1] != masked[pos - 1]) std::abort();
    if (pos + run <= masked.size() && masked[pos + run - 1] == masked[pos - 1]) std::abort();
    pos += run;
  }
  return 0;
}
