#pragma once

#include <cstdint>

namespace tw {

// The program's one pseudo-random source. It is never seeded from the clock, so every start of
// the application draws the same sequence (random code and temporary names alike).
class RandomSource {
 public:
  std::uint32_t RandomSeed = 0;

  // A number from 0 to n - 1.
  std::uint32_t RandomBelow(std::uint32_t n) {
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(n) * RandomSeed) >> 32);
  }
};

}  // namespace tw
