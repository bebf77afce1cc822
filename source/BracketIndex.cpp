/*
 * Keeps depth figures for blocks of the text, so that a query reads little beyond its own range.
 * Reset scans everything and Changed replaces the blocks an edit touched; both leave the tables
 * stale, and Tabulate rebuilds them from blocks_ when BlockAt next needs them. Unmatched takes its
 * entry depth from the tables, walks its range, then uses them again to learn how far the depth
 * still falls afterwards. Changed has to follow each edit, because offsets are worked out from the
 * stored block sizes.
 */
#include "source/BracketIndex.h"

#include <algorithm>
#include <string_view>

namespace tw {

// Traced on "][[": net runs -1, 0, 1, lowest stays at -1 and endFromZero runs 0, 1, 2. Entered at
// depth 3 this block ends at max(2, 3 + 1) = 4, entered at 0 it ends at max(2, 0 + 1) = 2.
BracketIndex::Block BracketIndex::Summarise(const PieceText& text, std::size_t from,
                                            std::size_t count) const {
  Block b;
  b.size = count;
  text.ForEachStretch(from, count, [&](std::string_view s) {
    for (const char c : s) {
      const Op o = ops_(c);
      if (o == Op::LoopStart) {
        ++b.net;
        ++b.endFromZero;
      } else if (o == Op::LoopEnd) {
        b.lowest = std::min(b.lowest, --b.net);
        if (b.endFromZero > 0) --b.endFromZero;
      }
    }
  });
  return b;
}

std::vector<BracketIndex::Block> BracketIndex::Scan(const PieceText& text, std::size_t from,
                                                    std::size_t count) const {
  std::vector<Block> blocks;
  blocks.reserve(count / kBlock + 1);
  for (std::size_t done = 0; done < count; done += kBlock)
    blocks.push_back(Summarise(text, from + done, std::min(kBlock, count - done)));
  return blocks;
}

void BracketIndex::Tabulate() const {
  if (tabulated_) return;
  const std::size_t n = blocks_.size();
  starts_.resize(n);
  entryDepth_.resize(n);
  // One entry more than there are blocks: the final 0 lets the backward loop below and Unmatched
  // read index i + 1 for the last block too.
  lowestToEnd_.assign(n + 1, 0);
  std::size_t start = 0;
  std::int64_t depth = 0;
  for (std::size_t i = 0; i < n; ++i) {
    starts_[i] = start;
    entryDepth_[i] = depth;
    start += blocks_[i].size;
    depth = std::max(blocks_[i].endFromZero, depth + blocks_[i].net);
  }
  for (std::size_t i = n; i-- > 0;)
    lowestToEnd_[i] = std::min(blocks_[i].lowest, blocks_[i].net + lowestToEnd_[i + 1]);
  tabulated_ = true;
}

std::size_t BracketIndex::BlockAt(std::size_t offset, std::size_t& start) const {
  Tabulate();
  // Picks the last block that starts at or before the offset: with starts 0 and 4096, offset 4095
  // gives block 0 and offset 4096 gives block 1.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const std::size_t i = after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin()) - 1;
  start = starts_.empty() ? 0 : starts_[i];
  return i;
}

void BracketIndex::Reset(const PieceText& text, const OpTable& ops) {
  // Set before the scan, since Summarise sorts the bytes with ops_.
  ops_ = ops;
  tabulated_ = false;
  blocks_ = Scan(text, 0, text.Size());
}

void BracketIndex::Changed(const PieceText& text, std::size_t pos, std::size_t removed,
                           std::size_t added) {
  tabulated_ = false;
  if (blocks_.empty()) {
    blocks_ = Scan(text, 0, text.Size());
    return;
  }
  // `text` already holds the edit while blocks_ still describes the old text, so these lookups and
  // oldEnd are in old offsets. `start` is valid in both, as nothing before `pos` changed.
  std::size_t start = 0;
  const std::size_t first = BlockAt(pos, start);
  std::size_t lastStart = 0;
  std::size_t last = removed > 0 ? BlockAt(pos + removed - 1, lastStart) : first;
  if (removed == 0) lastStart = start;
  std::size_t oldEnd = lastStart + blocks_[last].size;
  // Blocks left small by deletions are rescanned with the next one, so their number stays in
  // proportion to the text.
  if (oldEnd - removed + added - start < kBlock / 4 && last + 1 < blocks_.size())
    oldEnd += blocks_[++last].size;
  // The same span measured in the new text: a block from 4096 to 8192 with 10 bytes replaced by 3
  // gives 4096 - 10 + 3 = 4089.
  const std::size_t count = oldEnd - start - removed + added;
  std::vector<Block> rescanned = Scan(text, start, count);
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(first), rescanned.begin(),
                 rescanned.end());
  // BlockAt has rebuilt the tables from the old blocks, so they are stale again.
  tabulated_ = false;
}

std::vector<std::size_t> BracketIndex::Unmatched(const PieceText& text, std::size_t from,
                                                 std::size_t to) const {
  std::vector<std::size_t> found;
  to = std::min(to, text.Size());
  if (from >= to || blocks_.empty()) return found;
  // The depth at `from`: the blocks before its own, then its own up to it.
  std::size_t start = 0;
  const std::size_t home = BlockAt(from, start);
  std::int64_t depth = entryDepth_[home];
  text.ForEachStretch(start, from - start, [&](std::string_view s) {
    for (const char c : s) {
      const Op o = ops_(c);
      if (o == Op::LoopStart) ++depth;
      if (o == Op::LoopEnd && depth > 0) --depth;
    }
  });
  // The stretch itself; openings still open at its end wait for the rest of the text.
  struct Open {
    std::size_t offset;
    std::int64_t depthBefore;
  };
  std::vector<Open> open;
  std::size_t at = from;
  text.ForEachStretch(from, to - from, [&](std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i, ++at) {
      const Op o = ops_(s[i]);
      if (o == Op::LoopStart) {
        open.push_back({at, depth++});
      } else if (o == Op::LoopEnd) {
        if (depth == 0) {
          found.push_back(at);
          continue;
        }
        --depth;
        // With `open` empty, this closing bracket pairs with an opening before `from`.
        if (!open.empty()) open.pop_back();
      }
    }
  });
  if (open.empty()) return found;
  // How low the depth comes after `to`: an opening is closed where it falls to its depth before.
  std::int64_t lowest = depth;
  // The front entry has the smallest depthBefore, so a fall to that depth closes the others as
  // well.
  const auto closedAll = [&] { return lowest <= open.front().depthBefore; };
  std::size_t endStart = 0;
  const std::size_t endBlock = BlockAt(to, endStart);
  const std::size_t endBlockEnd = endStart + blocks_[endBlock].size;
  if (to < endBlockEnd) {
    // No clamping at 0 is needed: a negative `lowest` just counts every entry of `open` as closed.
    text.ForEachStretch(to, endBlockEnd - to, [&](std::string_view s) {
      for (const char c : s) {
        const Op o = ops_(c);
        if (o == Op::LoopStart) ++depth;
        if (o == Op::LoopEnd) lowest = std::min(lowest, --depth);
      }
    });
  }
  // `depth` now stands at the end of endBlock, the entry that the table's relative value is
  // measured from.
  if (!closedAll()) lowest = std::min(lowest, depth + lowestToEnd_[endBlock + 1]);
  // With `lowest` 2, an opening with depthBefore 2 is closed, one with depthBefore 1 is not.
  for (const Open& o : open)
    if (o.depthBefore < lowest) found.push_back(o.offset);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tw
