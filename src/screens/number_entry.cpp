#include "screens/number_entry.h"

#include "console/console.h"
#include "convert/binary.h"
#include "screens/real_number.h"

const char* const kDecimalTooBig = "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535";

namespace {

constexpr const char* kContinue = "Nacisnij enter, aby kontynuowac";
constexpr std::string_view kDecimalDigits = "0123456789";

// Sizes count characters as the line editor shows them, so that a long
// entry of letters from elsewhere is refused like any wrong character.
bool LongerThan(const ShortText& entry, std::size_t characters) { return entry.Characters() > characters; }

// The size test comes before the character test and reads the entry as a
// real number: `70000`, ` 70000` and `1e5` get the too-big message, which
// names the bound, while `99999x`, no number at all, is refused silently.
bool AboveAsNumber(const ShortText& entry, double bound) { return ReadRealNumber(entry) > bound; }

// The octal bound is the largest word's octal digits, read as a decimal number.
constexpr double OctalDigitsOf(std::int32_t value) {
  return value == 0 ? 0 : OctalDigitsOf(value / 8) * 10 + value % 8;
}

bool OnlyAccepted(const EntryRule& rule, const ShortText& entry) {
  const ShortText tested = rule.fold_case ? UpperCase(entry) : entry;
  return tested.view().find_first_not_of(rule.accepted) == std::string_view::npos;
}

}  // namespace

const EntryRule kBinaryEntry{
    .prompt = "Wprowadz liczbe binarna >>",
    .accepted = "01",
    .too_big = [](const ShortText& e) { return LongerThan(e, 16); },
    .too_big_message = "Podana liczba jest zbyt duza. Wprowadz mniejsza liczbe (max 16 bitow)",
    .continue_line = "Nacisnij enter aby kontynuowac ..."};
const EntryRule kBcdEntry{.prompt = "Wprowadz liczbe w kodzie BCD (ze spacjami lub bez) >>",
                          .accepted = "01 "};
const EntryRule kHexEntry{
    .prompt = "Wprowadz liczbe szesnastkowa >>",
    .accepted = "0123456789ABCDEF",
    .fold_case = true,
    .too_big = [](const ShortText& e) { return LongerThan(e, 4); },
    .too_big_message = "Podana liczba jest zbyt duza. Wprowadz inna mniejsza liczbe (max 4 znaki)",
    .continue_line = kContinue};
const EntryRule kDecimalEntry{.prompt = "Wprowadz liczbe dziesietna >>",
                              .accepted = kDecimalDigits,
                              .too_big = [](const ShortText& e) { return AboveAsNumber(e, kLargestWord); },
                              .too_big_message = kDecimalTooBig,
                              .continue_line = kContinue};
const EntryRule kOctalEntry{
    .prompt = "Wprowadz liczbe osemkowa >>",
    .accepted = "01234567",
    .too_big = [](const ShortText& e) { return AboveAsNumber(e, OctalDigitsOf(kLargestWord)); },
    .too_big_message = "Podana liczba osemkowa jest zbyt duza. Wprowadz inna liczbe max 177777",
    .continue_line = kContinue};
// Names the decimal entry's bound in its message, although its own is half that.
const EntryRule kNegativeDecimalEntry{
    .prompt = "Wprowadz liczbe dziesietna ujemna (bez znaku minus) >> -",
    .accepted = kDecimalDigits,
    .too_big = [](const ShortText& e) { return AboveAsNumber(e, kLargestWord / 2); },
    .too_big_message = kDecimalTooBig,
    .continue_line = kContinue};

Verdict Validate(const EntryRule& rule, const ShortText& entry) {
  if (rule.too_big != nullptr && rule.too_big(entry)) return Verdict::kTooBig;
  return OnlyAccepted(rule, entry) && !entry.empty() ? Verdict::kAccepted : Verdict::kRefused;
}

bool IsAccepted(Console& console, const EntryRule& rule, const ShortText& entry) {
  const Verdict verdict = Validate(rule, entry);
  if (verdict == Verdict::kTooBig) {
    console.WriteLine(rule.too_big_message);
    console.CheckIo();
    console.WriteLine(rule.continue_line);
    console.CheckIo();
    console.SkipLine();
    console.CheckIo();
  }
  return verdict == Verdict::kAccepted;
}

ShortText ReadEntry(Console& console, const EntryRule& rule) {
  console.SkipLine();
  console.CheckIo();
  for (;;) {
    console.ClearScreen();
    console.WriteLine();
    console.CheckIo();
    console.WriteText(rule.prompt);
    console.CheckIo();
    const ShortText entry = console.ReadText(ShortText::kCapacity);
    console.CheckIo();
    console.SkipLine();
    console.CheckIo();
    if (IsAccepted(console, rule, entry)) return entry;
  }
}
