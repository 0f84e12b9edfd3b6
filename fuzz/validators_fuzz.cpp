// Arbitrary entries through every screen's entry rule and the real-number
// reading, each verdict checked against an independent reading of the entry.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "screens/conversion_screens.h"
#include "screens/number_entry.h"
#include "screens/real_number.h"
#include "support/fake_console.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The reading by the book: the form as a regular expression, the value by strtod.
double ExpectedReading(const std::string& text) {
  static const std::regex form(R"(^[ \t]*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
  if (!std::regex_match(text, form)) return 0.0;
  return std::strtod(text.c_str(), nullptr);
}

// Characters as the line editor makes them: a UTF-8 lead byte with the
// continuation bytes it asks for that follow it; any other byte alone.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    const int wanted = lead >= 0xF0 && lead <= 0xF4   ? 3
                       : lead >= 0xE0 && lead <= 0xEF ? 2
                       : lead >= 0xC2 && lead <= 0xDF ? 1
                                                      : 0;
    for (int k = 0; k < wanted && i < text.size() && (static_cast<unsigned char>(text[i]) >> 6) == 2; ++k)
      ++i;
  }
  return count;
}

bool OnlyOf(const std::string& text, std::string_view accepted) {
  return text.find_first_not_of(accepted) == std::string::npos;
}

void Check(const EntryRule& rule, const ShortText& entry, bool characters_ok, bool too_big) {
  FakeConsole console;
  console.Type("Enter");
  const bool accepted = IsAccepted(console, rule, entry);
  Require(accepted == (characters_ok && !entry.empty() && !too_big));
  Require(console.LinesLeftToType() == (too_big ? 0u : 1u));
}

// An entry as each rule's oracle reads it: its text, its real-number
// reading by the book.
struct Reading {
  const std::string& text;
  double number;
};

// Each screen's rule restated: the characters it accepts and the size that
// draws its message.
struct RuleOracle {
  Conversion conversion;
  std::string_view characters;
  bool (*too_big)(const Reading& entry);
};

constexpr RuleOracle kRuleOracles[] = {
    {Conversion::kBinary, "01", [](const Reading& e) { return CharacterCount(e.text) > 16; }},
    {Conversion::kBcd, "01 ", [](const Reading&) { return false; }},
    {Conversion::kDecimal, "0123456789", [](const Reading& e) { return e.number > 65535; }},
    {Conversion::kNegativeDecimal, "0123456789", [](const Reading& e) { return e.number > 32767; }},
    {Conversion::kOctal, "01234567", [](const Reading& e) { return e.number > 177777; }},
    {Conversion::kHex, "0123456789ABCDEFabcdef", [](const Reading& e) { return CharacterCount(e.text) > 4; }},
};

// Every conversion has exactly one row.
consteval bool EveryConversionOnce() {
  for (std::size_t c = 0; c < kConversions; ++c) {
    const auto rows = std::count_if(
        std::begin(kRuleOracles), std::end(kRuleOracles),
        [c](const RuleOracle& oracle) { return oracle.conversion == static_cast<Conversion>(c); });
    if (rows != 1) return false;
  }
  return std::size(kRuleOracles) == kConversions;
}
static_assert(EveryConversionOnce(), "an oracle row for every rule, and one only");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 255));
  const ShortText entry(text);

  const double reading = ReadRealNumber(entry);
  const double expected = ExpectedReading(text);
  Require(reading == expected || (std::isnan(reading) && std::isnan(expected)));

  for (const RuleOracle& oracle : kRuleOracles) {
    Check(ScreenOf(oracle.conversion).entry, entry, OnlyOf(text, oracle.characters),
          oracle.too_big({text, expected}));
  }
  return 0;
}
