#pragma once

// The digit texts of a value as plain integer arithmetic makes them: what
// every test of the conversions compares the program's texts against.

#include <cstdio>
#include <string>

namespace reference {

// `width` binary digits, leading zeros kept.
inline std::string Binary(unsigned value, int width) {
  std::string digits;
  for (int bit = width - 1; bit >= 0; --bit) digits += (value >> bit) & 1 ? '1' : '0';
  return digits;
}

// The binary digits without leading zeros; "0" for 0.
inline std::string MinimalBinary(unsigned value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 2));
    value /= 2;
  } while (value != 0);
  return digits;
}

// Upper-case hexadecimal, at least `digits` digits.
inline std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Octal, at least `digits` digits (0: no leading zeros).
inline std::string Octal(unsigned value, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*o", digits, value);
  return text;
}

// A group of four binary digits and a blank for each decimal digit.
inline std::string Bcd(const std::string& decimal) {
  std::string bcd;
  for (char c : decimal) bcd += Binary(static_cast<unsigned>(c - '0'), 4) + " ";
  return bcd;
}
inline std::string Bcd(unsigned value) { return Bcd(std::to_string(value)); }

// The hexadecimal result as a screen shows it, the bytes swapped in parentheses.
inline std::string HexResult(unsigned value, bool word) {
  return word ? Hex(value, 4) + " (" + Hex(value & 0xFF, 2) + " " + Hex(value >> 8, 2) + ")"
              : Hex(value, 2) + " (" + Hex(value, 2) + ")";
}

// The two's complement of -magnitude as the negative-decimal screen forms
// it: a byte up to -128, a word beyond.
inline unsigned TwosComplement(unsigned magnitude) {
  return magnitude <= 128 ? (0x100 - magnitude) & 0xFF : 0x10000 - magnitude;
}

}  // namespace reference
