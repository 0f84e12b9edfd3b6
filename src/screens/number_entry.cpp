#include "screens/number_entry.h"

#include <string_view>

#include "console/console.h"
#include "screens/real_number.h"

const char* const kDecimalTooBig = "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535";

namespace {

constexpr const char* kContinue = "Nacisnij enter, aby kontynuowac";

// The accepted characters and the size rule of one kind of entry.
struct EntryRule {
  std::string_view accepted;
  bool (*too_big)(const ShortText& entry);
  const char* too_big_message;
  const char* continue_line;
};

bool OnlyAccepted(std::string_view accepted, const ShortText& entry, bool fold_case) {
  for (char c : entry.view()) {
    const char folded = fold_case ? UpperCaseLetter(c) : c;
    if (accepted.find(folded) == std::string_view::npos) return false;
  }
  return true;
}

// Character test, emptiness, then the size test whatever the first two found.
bool Validate(Console& console, const EntryRule& rule, const ShortText& entry, bool fold_case = false) {
  bool valid = OnlyAccepted(rule.accepted, entry, fold_case) && !entry.empty();
  if (rule.too_big(entry)) {
    console.WriteLine(rule.too_big_message);
    console.CheckIo();
    console.WriteLine(rule.continue_line);
    console.CheckIo();
    console.SkipLine();
    console.CheckIo();
    valid = false;
  }
  return valid;
}

constexpr const char* kDecimalDigits = "0123456789";

const EntryRule kBinaryRule{"01", [](const ShortText& e) { return e.size() > 16; },
                            "Podana liczba jest zbyt duza. Wprowadz mniejsza liczbe (max 16 bitow)",
                            "Nacisnij enter aby kontynuowac ..."};
const EntryRule kHexRule{"0123456789ABCDEF", [](const ShortText& e) { return e.size() > 4; },
                         "Podana liczba jest zbyt duza. Wprowadz inna mniejsza liczbe (max 4 znaki)",
                         kContinue};
const EntryRule kDecimalRule{kDecimalDigits, [](const ShortText& e) { return ReadRealNumber(e) > 65535.0; },
                             kDecimalTooBig, kContinue};
const EntryRule kOctalRule{"01234567", [](const ShortText& e) { return ReadRealNumber(e) > 177777.0; },
                           "Podana liczba osemkowa jest zbyt duza. Wprowadz inna liczbe max 177777",
                           kContinue};
// Names 65535 like the decimal entry, although the bound is 32767.
const EntryRule kNegativeRule{kDecimalDigits, [](const ShortText& e) { return ReadRealNumber(e) > 32767.0; },
                              kDecimalTooBig, kContinue};

template <typename Validator>
ShortText ReadEntry(Console& console, const char* prompt, Validator is_valid) {
  console.SkipLine();
  console.CheckIo();
  for (;;) {
    console.ClearScreen();
    console.WriteLine();
    console.CheckIo();
    console.WriteText(prompt);
    console.CheckIo();
    const ShortText entry = console.ReadText(255);
    console.SkipLine();
    console.CheckIo();
    if (is_valid(entry)) return entry;
  }
}

}  // namespace

bool IsValidBinary(Console& console, const ShortText& entry) { return Validate(console, kBinaryRule, entry); }
bool IsBcdText(const ShortText& entry) { return OnlyAccepted("01 ", entry, false) && !entry.empty(); }
bool IsValidHex(Console& console, const ShortText& entry) { return Validate(console, kHexRule, entry, true); }
bool IsValidDecimal(Console& console, const ShortText& entry) {
  return Validate(console, kDecimalRule, entry);
}
bool IsValidOctal(Console& console, const ShortText& entry) { return Validate(console, kOctalRule, entry); }
bool IsValidNegativeDecimal(Console& console, const ShortText& entry) {
  return Validate(console, kNegativeRule, entry);
}

ShortText ReadBinary(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe binarna >>",
                   [&](const ShortText& e) { return IsValidBinary(console, e); });
}

ShortText ReadBcd(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe w kodzie BCD (ze spacjami lub bez) >>",
                   [](const ShortText& e) { return IsBcdText(e); });
}

ShortText ReadHex(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe szesnastkowa >>",
                   [&](const ShortText& e) { return IsValidHex(console, e); });
}

ShortText ReadDecimal(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe dziesietna >>",
                   [&](const ShortText& e) { return IsValidDecimal(console, e); });
}

ShortText ReadOctal(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe osemkowa >>",
                   [&](const ShortText& e) { return IsValidOctal(console, e); });
}

ShortText ReadNegativeDecimal(Console& console) {
  return ReadEntry(console, "Wprowadz liczbe dziesietna ujemna (bez znaku minus) >> -",
                   [&](const ShortText& e) { return IsValidNegativeDecimal(console, e); });
}
