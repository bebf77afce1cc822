#pragma once

#include <cstddef>
#include <optional>

#include "machine/Alphabet.h"
#include "source/PieceText.h"

namespace tw {

// The partner of the loop bracket at `offset`, paired as the machine pairs them when it
// prepares a program (the nearest bracket that closes the same depth); nothing when the byte
// is no bracket or has no partner. Reads only the text between the two.
std::optional<std::size_t> BracketPartner(const PieceText& text, std::size_t offset,
                                          const OpTable& ops);

}  // namespace tw
