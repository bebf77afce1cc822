#include "source/BreakpointMarks.h"

#include <algorithm>

namespace tw {

void BreakpointMarks::Toggle(std::int64_t pos) {
  const auto at = std::lower_bound(positions_.begin(), positions_.end(), pos);
  if (at != positions_.end() && *at == pos)
    positions_.erase(at);
  else
    positions_.insert(at, pos);
}

bool BreakpointMarks::Edit(std::int64_t pos, std::int64_t removed, std::int64_t added) {
  // Marks before the edit stay; an insertion right before a mark pushes it along.
  const auto first = std::lower_bound(positions_.begin(), positions_.end(), pos);
  const auto gone = std::lower_bound(first, positions_.end(), pos + removed);
  if (first == positions_.end() || (first == gone && added == removed)) return false;
  const auto kept = positions_.erase(first, gone);
  for (auto it = kept; it != positions_.end(); ++it) *it += added - removed;
  return true;
}

}  // namespace tw
