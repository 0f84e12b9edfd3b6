/*
 * Translates between decimal digits and four-digit binary groups by looking both up in one table.
 * Decoding first strips everything but 0 and 1, then cuts the rest into groups from the left.
 */
#include "convert/bcd.h"

#include <array>
#include <string_view>

#include "convert/binary.h"

namespace {

struct BcdRow {
  std::string_view group;
  char digit;
};

// Encoding relies on the order: the ten decimal digits must stay in the first ten rows.
constexpr std::array<BcdRow, 16> kBcdTable{{
    {"0000", '0'},
    {"0001", '1'},
    {"0010", '2'},
    {"0011", '3'},
    {"0100", '4'},
    {"0101", '5'},
    {"0110", '6'},
    {"0111", '7'},
    {"1000", '8'},
    {"1001", '9'},
    {"1010", '?'},
    {"1011", '?'},
    {"1100", '?'},
    {"1101", '?'},
    {"1110", '?'},
    {"1111", '?'},
}};

ShortText BinaryDigitsOf(const ShortText& text) {
  ShortText digits;
  for (char c : text.view()) {
    if (c == '0' || c == '1') digits += c;
  }
  return digits;
}

}  // namespace

ShortText DecimalToBcd(const ShortText& decimal) {
  ShortText bcd;
  for (char c : decimal.view()) {
    // Stopping before row 10 keeps "?" from matching; a character that is no decimal digit adds
    // nothing, so "1-2" encodes as "12".
    for (std::size_t row = 0; row < 10; ++row) {
      if (kBcdTable[row].digit == c) bcd = bcd + kBcdTable[row].group + " ";
    }
  }
  return bcd;
}

ShortText NibbleToBcdDigit(const ShortText& group) {
  for (const BcdRow& row : kBcdTable) {
    if (group.view() == row.group) return ShortText(1, row.digit);
  }
  return "?";
}

bool HasWholeBcdGroups(const ShortText& bcd) { return BinaryDigitsOf(bcd).size() % 4 == 0; }

ShortText BcdToDecimal(const ShortText& bcd) {
  const ShortText digits = BinaryDigitsOf(bcd);
  ShortText decimal;
  // An incomplete last group is left out, which is why callers check HasWholeBcdGroups first.
  for (std::size_t start = 0; start + 4 <= digits.size(); start += 4) {
    decimal += NibbleToBcdDigit(digits.Sub(start, 4));
  }
  return decimal;
}

bool HasInvalidBcdMark(const ShortText& decimal) {
  return decimal.view().find('?') != std::string_view::npos;
}

bool IsAboveWordRange(const ShortText& decimal) {
  std::int32_t value = 0;
  for (char digit : decimal.view()) {
    value = value * 10 + (digit - '0');
    // Leaving at once keeps the sum small: at most 65535 enters a step, and 655359 still fits.
    if (value > kLargestWord) return true;
  }
  return false;
}
