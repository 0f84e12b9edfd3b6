/*
 * Converts between numbers, decimal texts and binary digit texts, and builds two's complements
 * from those steps. Number texts are filled from the right end of a local buffer, since division
 * yields the lowest digit first. Widening pads to 8 or 16 digits and never cuts a longer text.
 */
#include "convert/binary.h"

namespace {

ShortText PadLeft(const ShortText& text, char pad, std::size_t width) {
  if (text.size() >= width) return text;
  return ShortText(width - text.size(), pad) + text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ShortText PadLeft8(const ShortText& text, char pad) { return PadLeft(text, pad, 8); }
ShortText PadLeft16(const ShortText& text, char pad) { return PadLeft(text, pad, 16); }

ShortText WidenBinary(const ShortText& binary) {
  return binary.size() <= 8 ? PadLeft8(binary, '0') : PadLeft16(binary, '0');
}

ShortText NumberToBinary(std::int32_t n) {
  // Built from the right; at most 32 digits for any non-negative 32-bit value.
  char digits[32];
  std::size_t first = sizeof digits;
  std::uint32_t value = n < 0 ? 0 : static_cast<std::uint32_t>(n);
  // The body runs at least once, so zero gives "0" and not an empty text.
  do {
    digits[--first] = static_cast<char>('0' + value % 2);
    value /= 2;
  } while (value != 0);
  return ShortText(std::string_view(digits + first, sizeof digits - first));
}

ShortText DecimalToBinary(const ShortText& decimal) {
  std::size_t i = 0;
  while (i < decimal.size() && (decimal[i] == ' ' || decimal[i] == '\t')) ++i;
  if (i < decimal.size() && decimal[i] == '+') ++i;
  if (i == decimal.size()) return "0";
  std::uint64_t value = 0;
  for (; i < decimal.size(); ++i) {
    if (!IsDigit(decimal[i])) return "0";
    value = value * 10 + static_cast<std::uint64_t>(decimal[i] - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
    if (value >= (std::uint64_t{1} << 32)) return "0";
  }
  return NumberToBinary(static_cast<std::uint16_t>(value));
}

std::uint16_t PowerOfTwo(std::uint16_t n) {
  if (n > 15) return 0;
  return static_cast<std::uint16_t>(1u << n);
}

// Only '1' adds to the sum, but every character holds its place, so "1x1" gives 5. Places beyond
// the sixteenth add nothing, because PowerOfTwo returns 0 for them.
ShortText BinaryToDecimal(const ShortText& binary) {
  std::int32_t sum = 0;
  const std::size_t length = binary.size();
  for (std::size_t i = length; i >= 1; --i) {
    if (binary[i - 1] == '1') sum += PowerOfTwo(static_cast<std::uint16_t>(length - i));
  }
  return NumberToDecimalText(sum);
}

ShortText InvertBits(const ShortText& binary) {
  ShortText result;
  for (char c : binary.view()) {
    if (c == '1') result += '0';
    if (c == '0') result += '1';
  }
  return result;
}

ShortText NumberToDecimalText(std::int64_t n) {
  char digits[24];
  std::size_t first = sizeof digits;
  const bool negative = n < 0;
  // Negating as unsigned also works for the lowest 64-bit value, whose magnitude does not fit the
  // signed type.
  std::uint64_t value = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  do {
    digits[--first] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) digits[--first] = '-';
  return ShortText(std::string_view(digits + first, sizeof digits - first));
}

std::int32_t DecimalTextToNumber(const ShortText& digits) {
  std::int64_t value = 0;
  for (char c : digits.view()) {
    if (!IsDigit(c)) continue;
    value = value * 10 + (c - '0');
    // Too large a value stops at INT32_MAX; other characters than digits are passed over.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<std::int32_t>(value);
}

// For 5, "00000101" inverts to "11111010", which is 250, and adding one gives 251 or "11111011".
ShortText TwosComplementOf(std::int32_t magnitude) {
  const bool byte_wide = magnitude <= 128;
  const auto widen = byte_wide ? PadLeft8 : PadLeft16;
  const ShortText ones_complement = InvertBits(widen(NumberToBinary(magnitude), '0'));
  const std::int32_t modulus = byte_wide ? 0x100 : 0x10000;
  const std::int32_t sum = DecimalTextToNumber(BinaryToDecimal(ones_complement)) + 1;
  // The remainder matters only for magnitude 0: 255 + 1 is 256, which must wrap to 0 to stay eight
  // digits wide.
  return widen(NumberToBinary(sum % modulus), '0');
}
