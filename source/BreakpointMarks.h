#pragma once

#include <cstdint>
#include <vector>

namespace tw {

// The marked characters of the editor, by editor position (a line break counts 1). They move
// with the text around them and go when their character is deleted; they are never part of
// the text, so nothing of them is saved.
class BreakpointMarks {
 public:
  // Marks the character at `pos`, or unmarks it when it is marked.
  void Toggle(std::int64_t pos);
  void Clear() { positions_.clear(); }
  // `removed` characters at `pos` were replaced by `added` ones. Returns true when a mark moved
  // or went.
  bool Edit(std::int64_t pos, std::int64_t removed, std::int64_t added);

  // In increasing order.
  const std::vector<std::int64_t>& Positions() const { return positions_; }

 private:
  std::vector<std::int64_t> positions_;
};

}  // namespace tw
