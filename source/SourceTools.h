#pragma once

#include <string>
#include <string_view>

#include "machine/Alphabet.h"
#include "machine/RandomSource.h"

namespace tw {

// A random program is drawn in this many steps, each picking one of this many outcomes.
inline constexpr int kRandomCodeDraws = 255;
inline constexpr std::uint32_t kRandomCodeOutcomes = 7;

// Keeps, in their order, exactly the characters of `text` that are instructions of `set`: what
// masking would hide is deleted, line breaks included.
std::string DeleteNonBfChars(std::string_view text, const InstructionSet& set);

// A random one-line program in the characters of `set`: balanced loops, no empty loop, no input
// instruction, 0 to 510 characters. Draws exactly kRandomCodeDraws numbers from `random`.
std::string GenerateRandomBfCode(RandomSource& random, const InstructionSet& set);

// Replaces every loop start directly followed by a loop end with an increment and a move left,
// in one pass from the left.
std::string ReplaceEmptyLoops(std::string_view text, const InstructionSet& set);

}  // namespace tw
