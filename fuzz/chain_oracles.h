#pragma once

// Each screen's conversion chain restated by integer arithmetic: for a value
// and the bytes of a fuzz input, an entry of the screen's own form (leading
// zeros, mixed case, scattered blanks) and the value its results must show.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/bcd.h"
#include "screens/conversion_screens.h"
#include "support/reference_conversions.h"

namespace chain {

// What a fuzz input gives a row: the value, a count of leading zeros and
// bytes that choose the case of letters or where blanks go.
struct Input {
  unsigned value;
  unsigned zeros;
  const std::uint8_t* extra;
  std::size_t extra_size;
};

// An entry and what its results must stand for.
struct Aim {
  std::string entry;
  unsigned value;
  bool word;  // the results are a word wide, not a byte
};

// The input's case, in a table instead of a switch: rows are only appended,
// so that a seed keeps its row; the seeds' test checks each one's aim.
struct Oracle {
  const char* seed;  // the file of fuzz/corpus/conversions that aims at this row
  Conversion conversion;
  // The entry for the input, or none where the input makes no entry of this kind.
  std::optional<Aim> (*aim)(const Input& input);
};

inline std::optional<Aim> BinaryAim(const Input& in) {
  std::string binary = reference::MinimalBinary(in.value);
  binary.insert(0, std::min<std::size_t>(in.zeros, 16 - binary.size()), '0');
  return Aim{binary, in.value, binary.size() > 8};
}

// The BCD line holds 51 groups; the entry's leading zeros count among them.
inline std::optional<Aim> DecimalAim(const Input& in) {
  const std::string digits = std::to_string(in.value);
  return Aim{std::string(in.zeros % (52 - digits.size()), '0') + digits, in.value, in.value > 255};
}

inline std::optional<Aim> OctalAim(const Input& in) {
  return Aim{std::string(in.zeros % 249, '0') + reference::Octal(in.value), in.value, in.value > 255};
}

inline std::optional<Aim> HexAim(const Input& in) {
  std::string hex = reference::Hex(in.value, in.zeros % 2 ? 4 : 1);
  for (std::size_t i = 0; i < hex.size() && i < in.extra_size; ++i) {
    if (in.extra[i] % 2 && hex[i] >= 'A') hex[i] = static_cast<char>(hex[i] - 'A' + 'a');
  }
  return Aim{hex, in.value, hex.size() > 2};
}

// The same digits with the blanks anywhere; too long for a line, no entry.
inline std::optional<Aim> BcdAim(const Input& in) {
  const std::string bcd(
      DecimalToBcd(ShortText(std::string(in.zeros % 40, '0') + std::to_string(in.value))).view());
  std::string scattered;
  for (std::size_t i = 0; i < bcd.size(); ++i) {
    if (bcd[i] != ' ') scattered += bcd[i];
    if (i < in.extra_size && in.extra[i] % 3 == 0) scattered += ' ';
  }
  if (scattered.size() > 254) return std::nullopt;
  return Aim{scattered, in.value, in.value > 255};
}

inline std::optional<Aim> NegativeAim(const Input& in) {
  const unsigned magnitude = in.value % 32768;
  return Aim{std::to_string(magnitude), reference::TwosComplement(magnitude), magnitude > 128};
}

inline constexpr Oracle kOracles[] = {
    {.seed = "binary", .conversion = Conversion::kBinary, .aim = BinaryAim},
    {.seed = "decimal", .conversion = Conversion::kDecimal, .aim = DecimalAim},
    {.seed = "octal", .conversion = Conversion::kOctal, .aim = OctalAim},
    {.seed = "hex", .conversion = Conversion::kHex, .aim = HexAim},
    {.seed = "bcd", .conversion = Conversion::kBcd, .aim = BcdAim},
    {.seed = "negative", .conversion = Conversion::kNegativeDecimal, .aim = NegativeAim},
};

// Every conversion has exactly one row.
consteval bool EveryConversionOnce() {
  for (std::size_t c = 0; c < kConversions; ++c) {
    const auto rows = std::count_if(std::begin(kOracles), std::end(kOracles), [c](const Oracle& oracle) {
      return oracle.conversion == static_cast<Conversion>(c);
    });
    if (rows != 1) return false;
  }
  return std::size(kOracles) == kConversions;
}
static_assert(EveryConversionOnce(), "an oracle row for every conversion, and one only");

// The row a fuzz input's selector byte aims at.
inline const Oracle& OracleOf(std::uint8_t selector) { return kOracles[selector % std::size(kOracles)]; }

}  // namespace chain
