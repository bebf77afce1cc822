#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Program positions are 32-bit and one past the end must still fit, so no text may be longer.
inline constexpr std::int64_t kMaxSourceBytes = 0x7FFFFFFE;

// Turns every line break of a text (CR LF, a lone CR, a lone LF) into CR LF.
std::string NormalizeLineBreaks(std::string_view text);

// Reads a number typed into the input panel: optional leading blanks, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing else, and
// nothing outside the 32-bit signed range, is a number.
std::optional<std::int32_t> ParseInputNumber(std::string_view text);

// "12 moves"
std::string MovesText(std::int64_t moves);

// "1.50 seconds" for 1500 ms, with the given decimal separator.
std::string ElapsedText(std::uint32_t milliseconds, char decimalSeparator = '.');

}  // namespace tw
