// Arbitrary entries through the six validators and the real-number reading,
// each verdict checked against an independent reading of the entry.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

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

bool OnlyOf(const std::string& text, const std::string& accepted) {
  return text.find_first_not_of(accepted) == std::string::npos;
}

void Check(const EntryRule& rule, const ShortText& entry, bool characters_ok, bool too_big) {
  FakeConsole console;
  console.Type("Enter");
  const bool accepted = IsAccepted(console, rule, entry);
  Require(accepted == (characters_ok && !entry.empty() && !too_big));
  Require(console.LinesLeftToType() == (too_big ? 0u : 1u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 255));
  const ShortText entry(text);

  const double reading = ReadRealNumber(entry);
  const double expected = ExpectedReading(text);
  Require(reading == expected || (std::isnan(reading) && std::isnan(expected)));

  const std::string digits = "0123456789";
  Check(kBinaryEntry, entry, OnlyOf(text, "01"), CharacterCount(text) > 16);
  Check(kHexEntry, entry, OnlyOf(text, digits + "ABCDEFabcdef"), CharacterCount(text) > 4);
  Check(kDecimalEntry, entry, OnlyOf(text, digits), expected > 65535);
  Check(kOctalEntry, entry, OnlyOf(text, "01234567"), expected > 177777);
  Check(kNegativeDecimalEntry, entry, OnlyOf(text, digits), expected > 32767);
  Require((Validate(kBcdEntry, entry) == Verdict::kAccepted) == (!text.empty() && OnlyOf(text, "01 ")));
  return 0;
}
