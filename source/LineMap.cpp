#include "source/LineMap.h"

#include <algorithm>

namespace tw {

LineMap::LineMap(std::string_view crlfText) {
  for (std::size_t i = 0; i + 1 < crlfText.size(); ++i)
    if (crlfText[i] == '\r' && crlfText[i + 1] == '\n')
      breaks_.push_back(static_cast<std::int64_t>(i++));
}

std::int64_t LineMap::ToEditor(std::int64_t byteOffset) const {
  // Every break whose CR lies before the offset took one byte more than in the editor; an
  // offset on the LF of a pair thereby lands on the break itself.
  const auto before =
      std::lower_bound(breaks_.begin(), breaks_.end(), byteOffset) - breaks_.begin();
  return byteOffset - before;
}

std::int64_t LineMap::ToBytes(std::int64_t editorPos) const {
  // The k-th break sits at editor position breaks_[k] - k.
  std::int64_t lo = 0;
  std::int64_t hi = static_cast<std::int64_t>(breaks_.size());
  while (lo < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (breaks_[static_cast<std::size_t>(mid)] - mid < editorPos)
      lo = mid + 1;
    else
      hi = mid;
  }
  return editorPos + lo;
}

}  // namespace tw
