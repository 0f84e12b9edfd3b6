#pragma once

#include <cstdint>

#include "short_text.h"

/// Binary digit texts: most significant digit first, "0" and "1" only.
/// A text of 8 digits stands for a byte, one of 16 digits for a word.

// The largest number the program handles: every number is 16 bits wide.
inline constexpr std::int32_t kLargestWord = 65535;

ShortText PadLeft8(const ShortText& text, char pad);
ShortText PadLeft16(const ShortText& text, char pad);
// Widens to a byte (0 to 8 digits) or a word (9 to 16), by length alone.
ShortText WidenBinary(const ShortText& binary);
ShortText NumberToBinary(std::int32_t n);
ShortText DecimalToBinary(const ShortText& decimal);
std::uint16_t PowerOfTwo(std::uint16_t n);
ShortText BinaryToDecimal(const ShortText& binary);
ShortText InvertBits(const ShortText& binary);

// The plain decimal text of a whole number: no blanks, no leading zeros.
ShortText NumberToDecimalText(std::int64_t n);
// The value of a text of decimal digits (callers pass digits only).
std::int32_t DecimalTextToNumber(const ShortText& digits);

// The two's complement of -magnitude (0 to 32767) as a binary text: a byte
// for 0 to 128, a word for 129 and up. Inverts the digits and adds one.
ShortText TwosComplementOf(std::int32_t magnitude);
