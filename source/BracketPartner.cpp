/*
 * Finds a bracket's partner by counting depth outward from it, forwards for an opening and
 * backwards for a closing one, until the count is back at 0.
 */
#include "source/BracketPartner.h"

#include <string_view>

namespace tw {

std::optional<std::size_t> BracketPartner(const PieceText& text, std::size_t offset,
                                          const OpTable& ops) {
  if (offset >= text.Size()) return std::nullopt;
  const Op op = ops(text.At(offset));
  if (op != Op::LoopStart && op != Op::LoopEnd) return std::nullopt;
  // Both scans begin on the bracket itself, so the count is 1 before anything lowers it and the
  // unsigned value cannot wrap.
  std::size_t depth = 0;
  std::optional<std::size_t> found;
  if (op == Op::LoopStart) {
    std::size_t at = offset;
    text.ForEachStretch(offset, text.Size() - offset, [&](std::string_view s) {
      // Stretches after the hit are still handed over; testing `found` ends each at once.
      for (std::size_t i = 0; i < s.size() && !found; ++i, ++at) {
        const Op o = ops(s[i]);
        if (o == Op::LoopStart) ++depth;
        if (o == Op::LoopEnd && --depth == 0) found = at;
      }
    });
    return found;
  }
  // Backwards, a stretch at a time from the bracket towards the start.
  constexpr std::size_t kStretch = 1 << 16;
  std::size_t end = offset + 1;
  while (end > 0 && !found) {
    const std::size_t begin = end > kStretch ? end - kStretch : 0;
    const std::string s = text.Text(begin, end - begin);
    for (std::size_t i = s.size(); i-- > 0;) {
      const Op o = ops(s[i]);
      if (o == Op::LoopEnd) ++depth;
      if (o == Op::LoopStart && --depth == 0) {
        found = begin + i;
        break;
      }
    }
    end = begin;
  }
  return found;
}

}  // namespace tw
