#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/Alphabet.h"
#include "source/PieceText.h"

namespace tw {

// Which loop brackets of a text have no partner, as BracketPartner pairs them, answered for a
// stretch of the text without reading the rest of it: the text is summarised in blocks of a few
// kilobytes, and an edit rescans only the blocks it touches. So the editor can mark the unmatched
// brackets on the rows it shows at any size of text.
//
// Why a block summary is enough: reading left to right, an opening bracket raises the depth and
// a closing one lowers it, except at depth 0, where it has no partner and leaves the depth as it
// is. A block turns an entry depth d into max(endFromZero, d + net), and while the depth stays
// above 0 nothing is clamped, so the lowest point a block reaches from d is d + lowest. A
// closing bracket has no partner where the depth before it is 0; an opening bracket at depth d
// before it has none when the depth never comes back to d after it.
class BracketIndex {
 public:
  // Summarises the whole text for these instruction characters.
  void Reset(const PieceText& text, const OpTable& ops);
  // After `removed` bytes at `pos` were replaced by `added` ones in `text`.
  void Changed(const PieceText& text, std::size_t pos, std::size_t removed, std::size_t added);

  // The offsets of the brackets without a partner from `from` up to `to`, in order.
  std::vector<std::size_t> Unmatched(const PieceText& text, std::size_t from,
                                     std::size_t to) const;

  // Blocks in use, for tests and measurements.
  std::size_t BlockCount() const { return blocks_.size(); }

  static constexpr std::size_t kBlock = 4096;

 private:
  struct Block {
    std::size_t size = 0;
    std::int64_t net = 0;         // openings less closings
    std::int64_t endFromZero = 0;  // the depth after it, entered at 0
    std::int64_t lowest = 0;      // the lowest depth reached, relative to the entry, <= 0
  };
  Block Summarise(const PieceText& text, std::size_t from, std::size_t count) const;
  // Summarises `count` bytes from `from` into blocks of kBlock at most.
  std::vector<Block> Scan(const PieceText& text, std::size_t from, std::size_t count) const;
  // The block holding `offset` (the last one for the end) and where it starts.
  std::size_t BlockAt(std::size_t offset, std::size_t& start) const;
  // Where each block starts, the depth on entering it and the lowest depth from its entry to the
  // end of the text, relative to that entry; made again after an edit, when first asked.
  void Tabulate() const;

  OpTable ops_{DefaultInstructions};
  std::vector<Block> blocks_;
  mutable bool tabulated_ = false;
  mutable std::vector<std::size_t> starts_;
  mutable std::vector<std::int64_t> entryDepth_;
  mutable std::vector<std::int64_t> lowestToEnd_;
};

}  // namespace tw
