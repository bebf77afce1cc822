/*
 * Holds the text as a list of pieces that point into two buffers, and carries out edits by
 * splitting, trimming and replacing pieces. Find turns a text offset into a piece, and Make builds
 * a piece with its line feed count taken from the buffer's feed index. size_ and lineFeeds_ are
 * running sums over pieces_, so every edit has to adjust them together with the list. Because
 * buffer bytes are never changed or removed, a saved piece list stays valid, which is what Undo
 * rests on.
 */
#include "source/PieceText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tw {

namespace {

// `base` turns positions in `bytes` into buffer offsets. Appending in buffer order keeps `feeds`
// sorted, as the binary searches on it require.
void IndexFeeds(std::string_view bytes, std::size_t base, std::vector<std::size_t>& feeds) {
  const char* d = bytes.data();
  std::size_t p = 0;
  while (p < bytes.size()) {
    const void* hit = std::memchr(d + p, '\n', bytes.size() - p);
    if (!hit) break;
    p = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
    feeds.push_back(base + p++);
  }
}

}  // namespace

PieceText::PieceText(std::string original) : original_(std::move(original)) {
  IndexFeeds(original_, 0, originalFeeds_);
  if (!original_.empty()) pieces_.push_back(Make(false, 0, original_.size()));
  size_ = original_.size();
  lineFeeds_ = originalFeeds_.size();
}

// With feeds at 3, 7 and 12, start 3 and length 9 cover [3, 12) and give 2 - 0 = 2.
std::size_t PieceText::FeedsIn(bool added, std::size_t start, std::size_t length) const {
  const auto& feeds = added ? addedFeeds_ : originalFeeds_;
  return static_cast<std::size_t>(std::lower_bound(feeds.begin(), feeds.end(), start + length) -
                                  std::lower_bound(feeds.begin(), feeds.end(), start));
}

PieceText::Piece PieceText::Make(bool added, std::size_t start, std::size_t length) const {
  return {added, start, length, FeedsIn(added, start, length)};
}

// An offset on a boundary belongs to the piece that begins there, and the end of the text gives
// pieces_.size(). For pieces of 5 and 3 bytes, offset 5 gives index 1 and offset 8 gives index 2.
std::size_t PieceText::Find(std::size_t offset, std::size_t& pieceBegin) const {
  pieceBegin = 0;
  std::size_t i = 0;
  while (i < pieces_.size() && pieceBegin + pieces_[i].length <= offset)
    pieceBegin += pieces_[i++].length;
  return i;
}

// `offset` must be below Size(), since Find gives no valid piece for the end.
char PieceText::At(std::size_t offset) const {
  std::size_t begin = 0;
  const Piece& p = pieces_[Find(offset, begin)];
  return Buffer(p)[p.start + offset - begin];
}

std::string PieceText::Text(std::size_t offset, std::size_t count) const {
  std::string out;
  if (offset >= size_) return out;
  count = std::min(count, size_ - offset);
  out.reserve(count);
  ForEachStretch(offset, count, [&out](std::string_view s) { out.append(s); });
  return out;
}

void PieceText::Insert(std::size_t offset, std::string_view bytes) {
  if (bytes.empty()) return;
  offset = std::min(offset, size_);
  const std::size_t start = added_.size();
  added_.append(bytes);
  // Has to come before Make, which counts the new piece's feeds from this index.
  IndexFeeds(bytes, start, addedFeeds_);
  const Piece fresh = Make(true, start, bytes.size());
  std::size_t begin = 0;
  const std::size_t i = Find(offset, begin);
  size_ += fresh.length;
  lineFeeds_ += fresh.lineFeeds;
  if (offset == begin && i > 0) {
    // Typing on at the end of the last insertion grows that piece.
    Piece& before = pieces_[i - 1];
    if (before.added && before.start + before.length == start) {
      before.length += fresh.length;
      before.lineFeeds += fresh.lineFeeds;
      return;
    }
  }
  if (i == pieces_.size() || offset == begin) {
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), fresh);
    return;
  }
  // A copy, because the slot is overwritten before the right half is made. Inserting 2 bytes at
  // offset 3 of a 10-byte piece leaves pieces of 3, 2 and 7.
  const Piece whole = pieces_[i];
  const std::size_t left = offset - begin;
  pieces_[i] = Make(whole.added, whole.start, left);
  const Piece right = Make(whole.added, whole.start + left, whole.length - left);
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i) + 1, {fresh, right});
}

void PieceText::Erase(std::size_t offset, std::size_t count) {
  if (offset >= size_) return;
  count = std::min(count, size_ - offset);
  if (count == 0) return;
  std::size_t begin = 0;
  std::size_t i = Find(offset, begin);
  const std::size_t end = offset + count;
  std::vector<Piece> kept;
  std::size_t last = i;
  // Collects what survives at either edge; one piece can leave both parts. Erasing 4 bytes at
  // offset 3 of a 10-byte piece keeps its first 3 bytes and the 3 from its byte 7 on.
  for (std::size_t b = begin; last < pieces_.size() && b < end; b += pieces_[last++].length) {
    const Piece& p = pieces_[last];
    if (b < offset) kept.push_back(Make(p.added, p.start, offset - b));
    if (b + p.length > end) kept.push_back(Make(p.added, p.start + (end - b), b + p.length - end));
  }
  std::size_t removedFeeds = 0;
  for (std::size_t k = i; k < last; ++k) removedFeeds += pieces_[k].lineFeeds;
  for (const Piece& p : kept) removedFeeds -= p.lineFeeds;
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i),
                pieces_.begin() + static_cast<std::ptrdiff_t>(last));
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), kept.begin(), kept.end());
  size_ -= count;
  lineFeeds_ -= removedFeeds;
}

std::size_t PieceText::LineStart(std::size_t line) const {
  if (line == 0) return 0;
  if (line > lineFeeds_) return size_;
  std::size_t begin = 0;
  std::size_t seen = 0;
  for (const Piece& p : pieces_) {
    if (seen + p.lineFeeds >= line) {
      const auto& feeds = Feeds(p);
      const auto first = std::lower_bound(feeds.begin(), feeds.end(), p.start);
      // Line n starts after the n-th feed. With `line` 4 and `seen` 2 it is this piece's second
      // feed; if that lies 5 bytes into a piece beginning at 20, the line starts at 26.
      const std::size_t feed = *(first + static_cast<std::ptrdiff_t>(line - seen - 1));
      return begin + (feed - p.start) + 1;
    }
    seen += p.lineFeeds;
    begin += p.length;
  }
  return size_;
}

std::size_t PieceText::LineOf(std::size_t offset) const {
  offset = std::min(offset, size_);
  std::size_t begin = 0;
  std::size_t seen = 0;
  for (const Piece& p : pieces_) {
    // Only feeds before the offset count, so a line feed belongs to the line it ends.
    if (begin + p.length > offset) return seen + FeedsIn(p.added, p.start, offset - begin);
    seen += p.lineFeeds;
    begin += p.length;
  }
  return seen;
}

void PieceText::Checkpoint() {
  // Copies the piece list but no text, and replaces the previous checkpoint.
  undo_ = {pieces_, size_, lineFeeds_};
  hasUndo_ = true;
}

void PieceText::Undo() {
  if (!hasUndo_) return;
  // Swapping keeps the state being left for the next call; the two sums must go with their list.
  std::swap(undo_.pieces, pieces_);
  std::swap(undo_.size, size_);
  std::swap(undo_.lineFeeds, lineFeeds_);
}

}  // namespace tw
