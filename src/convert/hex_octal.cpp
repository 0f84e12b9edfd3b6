/*
 * Translates binary texts to and from hexadecimal and octal by matching groups of four or three
 * digits against two tables. The same pair of lookup templates serves both tables, in either
 * direction. Octal needs extra care because neither 8 nor 16 digits divide evenly into threes:
 * zeros are added in front before encoding, and surplus zeros are dropped from the results.
 */
#include "convert/hex_octal.h"

#include <array>
#include <string_view>

#include "convert/binary.h"

namespace {

struct TableRow {
  std::string_view group;
  std::string_view digit;
};

constexpr std::array<TableRow, 16> kHexTable{{
    {"0000", "0"},
    {"0001", "1"},
    {"0010", "2"},
    {"0011", "3"},
    {"0100", "4"},
    {"0101", "5"},
    {"0110", "6"},
    {"0111", "7"},
    {"1000", "8"},
    {"1001", "9"},
    {"1010", "A"},
    {"1011", "B"},
    {"1100", "C"},
    {"1101", "D"},
    {"1110", "E"},
    {"1111", "F"},
}};

constexpr std::array<TableRow, 8> kOctalTable{{
    {"000", "0"},
    {"001", "1"},
    {"010", "2"},
    {"011", "3"},
    {"100", "4"},
    {"101", "5"},
    {"110", "6"},
    {"111", "7"},
}};

// A text that matches no row of a table gives the empty text.
template <std::size_t N>
ShortText GroupToDigit(const std::array<TableRow, N>& table, const ShortText& group) {
  for (const TableRow& row : table) {
    if (group.view() == row.group) return row.digit;
  }
  return {};
}

// The match is exact, so a lower-case hexadecimal digit finds no row and gives the empty text.
template <std::size_t N>
ShortText DigitToGroup(const std::array<TableRow, N>& table, const ShortText& digit) {
  for (const TableRow& row : table) {
    if (digit.view() == row.digit) return row.group;
  }
  return {};
}

ShortText DropLeadingZeros(const ShortText& digits) {
  std::size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first;
  // Reached for a text of zeros and for an empty one, so the result always has at least one digit.
  if (first == digits.size()) return "0";
  return digits.Sub(first);
}

}  // namespace

ShortText NibbleToHexDigit(const ShortText& group) { return GroupToDigit(kHexTable, group); }
ShortText HexDigitToNibble(const ShortText& digit) { return DigitToGroup(kHexTable, digit); }
ShortText TriadToOctalDigit(const ShortText& group) { return GroupToDigit(kOctalTable, group); }
ShortText OctalDigitToTriad(const ShortText& digit) { return DigitToGroup(kOctalTable, digit); }

ShortText BinaryToHex(const ShortText& binary) {
  // Any other length gives the empty text, so callers widen first.
  if (binary.size() != 8 && binary.size() != 16) return {};
  ShortText hex;
  for (std::size_t start = 0; start < binary.size(); start += 4) {
    hex += NibbleToHexDigit(binary.Sub(start, 4));
  }
  return hex;
}

ShortText HexToBinary(const ShortText& hex) {
  ShortText binary;
  // A digit without a row adds nothing, which makes the result shorter by four places.
  for (std::size_t i = 0; i < hex.size(); ++i) binary += HexDigitToNibble(hex.Sub(i, 1));
  return binary;
}

ShortText OctalToBinary(const ShortText& octal) {
  // Leading zero digits are passed over as the groups are joined, so that a
  // long run of them cannot push the value's own digits past the text's end.
  std::size_t first = 0;
  while (first < octal.size() && octal[first] == '0') ++first;
  ShortText joined;
  for (std::size_t i = first; i < octal.size(); ++i) joined += OctalDigitToTriad(octal.Sub(i, 1));
  // The first group can still begin with zeros: "17" joins to "001111" and ends as "1111". An
  // octal text of zeros joins to nothing and ends as "0".
  return DropLeadingZeros(joined);
}

ShortText BinaryToOctal(const ShortText& binary) {
  const ShortText widened = WidenBinary(binary);
  // WidenBinary leaves a text of more than 16 digits as it is, and such a text has no octal form
  // here.
  if (widened.size() != 8 && widened.size() != 16) return {};
  const bool byte_wide = widened.size() == 8;
  // One zero makes 9 digits or three groups, two zeros make 18 or six groups. So "11111111"
  // becomes "011111111" and gives "377", while sixteen ones give "177777".
  const ShortText padded = (byte_wide ? "0" : "00") + widened;
  ShortText octal;
  for (std::size_t start = 0; start < padded.size(); start += 3) {
    octal += TriadToOctalDigit(padded.Sub(start, 3));
  }
  return byte_wide ? octal : DropLeadingZeros(octal);
}
