#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tw {

// Converts between offsets in a CR LF text (a line break counts 2) and positions in the editor
// (a line break counts 1). Built once per text; each conversion is a binary search.
class LineMap {
 public:
  LineMap() = default;
  explicit LineMap(std::string_view crlfText);

  // An offset that falls on the LF of a CR LF pair maps to the position of the break.
  std::int64_t ToEditor(std::int64_t byteOffset) const;
  std::int64_t ToBytes(std::int64_t editorPos) const;

 private:
  // Byte offsets of the CR of every CR LF pair, in increasing order.
  std::vector<std::int64_t> breaks_;
};

}  // namespace tw
