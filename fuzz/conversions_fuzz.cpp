// Each screen's conversion chain on accepted entries of every form (leading
// zeros, mixed case, scattered blanks), checked against integer arithmetic.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/bcd.h"
#include "screens/conversion_screens.h"
#include "support/reference_conversions.h"

using reference::Hex;
using reference::MinimalBinary;
using reference::Octal;

namespace {

// A trap ends the process at once, which the fuzzer reports as a crash with the input that caused
// it.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Emptiness is checked first because std::stoul throws on no digits. It also stops quietly at the
// first character foreign to the base, so the count of characters used must match the whole text.
unsigned long ValueOf(const ShortText& text, int base) {
  const std::string digits(text.view());
  Require(!digits.empty());
  std::size_t used = 0;
  const unsigned long value = std::stoul(digits, &used, base);
  Require(used == digits.size());
  return value;
}

// Reads groups of four bits and a blank: "0001 0010 " gives the digits "12", then 12.
unsigned long BcdValueOf(const ShortText& text) {
  std::string digits;
  for (std::size_t i = 0; i + 5 <= text.size(); i += 5) {
    Require(text[i + 4] == ' ');
    digits += static_cast<char>('0' + ValueOf(text.Sub(i, 4), 2));
  }
  // The loop leaves an incomplete last group unread; 12 characters would give two digits, and 10
  // is not 12.
  Require(digits.size() * 5 == text.size());
  return std::stoul(digits);
}

// Every line of the results stands for `value`, in the widths its system shows.
void RequireResults(const Results& results, unsigned value, bool word) {
  for (std::size_t i = 0; i < results.count; ++i) {
    const Result& r = results.lines[i];
    switch (r.system) {
      case NumberSystem::kBinary: Require(ValueOf(r.text, 2) == value); break;
      case NumberSystem::kBcd: Require(BcdValueOf(r.text) == value); break;
      case NumberSystem::kOctal:
        Require(ValueOf(r.text, 8) == value);
        // A word's octal has no leading zero unless the value is 0, while a byte's always has
        // three digits.
        Require(word ? r.text[0] != '0' || value == 0 : r.text.size() == 3);
        break;
      case NumberSystem::kDecimal: Require(ValueOf(r.text, 10) == value); break;
      case NumberSystem::kHex:
        Require(ValueOf(r.text, 16) == value);
        Require(r.text.size() == (word ? 4u : 2u));
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Low byte first: 0x34 then 0x12 gives 0x1234, so the value stays within 0 to 65535.
  const unsigned value = static_cast<unsigned>(data[0] | data[1] << 8);
  const unsigned zeros = data[3];
  const std::uint8_t* extra = data + 4;
  const std::size_t extra_size = size - 4;
  switch (data[2] % 6) {
    case 0: {
      std::string binary = MinimalBinary(value);
      binary.insert(0, std::min<std::size_t>(zeros, 16 - binary.size()), '0');
      // The width follows the entry's length, not its value: nine digits make a word even when
      // they stand for 1.
      RequireResults(BinaryResults(ShortText(binary)), value, binary.size() > 8);
      break;
    }
    case 1: {
      // The BCD line holds 51 groups; the entry's leading zeros count among them.
      const std::string digits = std::to_string(value);
      // For 65535 the remainder is taken by 47, so at most 46 zeros join the five digits and fill
      // the 51 groups.
      const std::string decimal = std::string(zeros % (52 - digits.size()), '0') + digits;
      RequireResults(DecimalResults(ShortText(decimal)), value, value > 255);
      break;
    }
    case 2: {
      const std::string octal = std::string(zeros % 249, '0') + Octal(value);
      RequireResults(OctalResults(ShortText(octal)), value, value > 255);
      break;
    }
    case 3: {
      std::string hex = Hex(value, zeros % 2 ? 4 : 1);
      for (std::size_t i = 0; i < hex.size() && i < extra_size; ++i) {
        if (extra[i] % 2 && hex[i] >= 'A') hex[i] = static_cast<char>(hex[i] - 'A' + 'a');
      }
      // As with binary, the length decides: more than two digits call for the word widths, however
      // small the value.
      RequireResults(HexResults(ShortText(hex)), value, hex.size() > 2);
      break;
    }
    case 4: {
      const std::string bcd(
          DecimalToBcd(ShortText(std::string(zeros % 40, '0') + std::to_string(value))).view());
      // Blanks of the original are dropped and new ones put in where the input bytes say, so
      // groups no longer line up with them.
      std::string scattered;  // the same digits with the blanks anywhere
      for (std::size_t i = 0; i < bcd.size(); ++i) {
        if (bcd[i] != ' ') scattered += bcd[i];
        if (i < extra_size && extra[i] % 3 == 0) scattered += ' ';
      }
      // The added blanks can carry the entry past 254 characters; such an entry is passed over.
      if (scattered.size() > 254) break;
      const ShortText decoded = BcdToDecimal(ShortText(scattered));
      // The decoded text must pass the group, mark and range checks before it goes on to
      // BcdResults.
      Require(HasWholeBcdGroups(ShortText(scattered)) && !HasInvalidBcdMark(decoded) &&
              !IsAboveWordRange(decoded));
      const Results results = BcdResults(decoded);
      RequireResults(results, value, value > 255);
      break;
    }
    default: {
      const unsigned magnitude = value % 32768;
      // -128 still fits in a byte as 0x80, but -129 needs a word, 0xFF7F.
      const bool word = magnitude > 128;
      RequireResults(NegativeDecimalResults(ShortText(std::to_string(magnitude))),
                     reference::TwosComplement(magnitude), word);
      break;
    }
  }
  return 0;
}
