#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// An editable 8-bit text for very large programs: the bytes as opened are kept once and never
// moved, typed and pasted bytes are appended to a second buffer, and the text is a list of
// pieces of the two. Each buffer has an index of its line feeds, so a line's start and the line
// of an offset are found without reading the text. An edit costs in the number of pieces,
// never in the size of the text.
//
// Undo keeps one level: Checkpoint() marks where the next undo returns to; Undo() goes there,
// and a second Undo() comes back (the pieces of both states are kept, the bytes never change).
class PieceText {
 public:
  PieceText() = default;
  explicit PieceText(std::string original);

  std::size_t Size() const { return size_; }
  char At(std::size_t offset) const;
  // `count` bytes from `offset`, cut at the end.
  std::string Text(std::size_t offset, std::size_t count) const;
  std::string All() const { return Text(0, size_); }
  // Calls `take(std::string_view)` for each stretch of the range, in order, without copying.
  template <typename Take>
  void ForEachStretch(std::size_t offset, std::size_t count, Take take) const;

  void Insert(std::size_t offset, std::string_view bytes);
  void Erase(std::size_t offset, std::size_t count);

  // Lines end at a line feed; a text of n line feeds has n + 1 lines.
  std::size_t LineCount() const { return lineFeeds_ + 1; }
  std::size_t LineStart(std::size_t line) const;
  std::size_t LineOf(std::size_t offset) const;

  void Checkpoint();
  bool CanUndo() const { return hasUndo_; }
  void Undo();

  // Pieces in use, for tests and measurements.
  std::size_t PieceCount() const { return pieces_.size(); }

 private:
  struct Piece {
    bool added;  // in the appended buffer, else in the original
    std::size_t start;
    std::size_t length;
    std::size_t lineFeeds;
  };
  struct State {
    std::vector<Piece> pieces;
    std::size_t size = 0;
    std::size_t lineFeeds = 0;
  };

  const std::string& Buffer(const Piece& p) const { return p.added ? added_ : original_; }
  const std::vector<std::size_t>& Feeds(const Piece& p) const {
    return p.added ? addedFeeds_ : originalFeeds_;
  }
  // Line feeds in [start, start + length) of a piece's buffer.
  std::size_t FeedsIn(bool added, std::size_t start, std::size_t length) const;
  Piece Make(bool added, std::size_t start, std::size_t length) const;
  // The piece holding `offset` (or the end) and the offset where it begins.
  std::size_t Find(std::size_t offset, std::size_t& pieceBegin) const;

  std::string original_;
  std::string added_;
  std::vector<std::size_t> originalFeeds_;
  std::vector<std::size_t> addedFeeds_;
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
  std::size_t lineFeeds_ = 0;
  State undo_;
  bool hasUndo_ = false;
};

template <typename Take>
void PieceText::ForEachStretch(std::size_t offset, std::size_t count, Take take) const {
  std::size_t begin = 0;
  for (std::size_t i = Find(offset, begin); i < pieces_.size() && count > 0; ++i) {
    const Piece& p = pieces_[i];
    const std::size_t skip = offset > begin ? offset - begin : 0;
    const std::size_t n = std::min(p.length - skip, count);
    take(std::string_view(Buffer(p)).substr(p.start + skip, n));
    count -= n;
    begin += p.length;
    offset = begin;
  }
}

}  // namespace tw
