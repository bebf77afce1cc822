#pragma once

#include <cstdint>
#include <string>

namespace tw {

// The name shown behind a cell's value: printable characters from 33 to 125 and the blank.
std::string CharName(std::uint8_t v);

// "000A 41 65 A": the cell number in hexadecimal (at least four digits), the value in
// hexadecimal and decimal, and its name.
std::string MemoryRowText(std::int64_t cell, std::uint8_t value);

// "41 65 A": a row of the character table (codes 33 to 125).
std::string AsciiRowText(int code);

}  // namespace tw
