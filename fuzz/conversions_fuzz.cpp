// Each screen's conversion chain on accepted entries of every form (leading
// zeros, mixed case, scattered blanks), checked against integer arithmetic:
// the input's third byte chooses the row of chain_oracles.h.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "chain_oracles.h"
#include "screens/conversion_screens.h"
#include "screens/number_entry.h"
#include "support/fake_console.h"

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

// The entry is one the screen takes: its rule accepts it and its own
// refusals, if it has any, let it through.
void RequireAcceptedWithoutRefusal(const ConversionScreen& screen, const ShortText& entry) {
  Require(Validate(screen.entry, entry) == Verdict::kAccepted);
  if (screen.refuses == nullptr) return;
  FakeConsole console;
  try {
    Require(!screen.refuses(console, entry));
  } catch (const ProgramEnded&) {
    Require(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const chain::Input input{.value = static_cast<unsigned>(data[0] | data[1] << 8),
                           .zeros = data[3],
                           .extra = data + 4,
                           .extra_size = size - 4};
  const chain::Oracle& oracle = chain::OracleOf(data[2]);
  const std::optional<chain::Aim> aim = oracle.aim(input);
  if (!aim) return 0;
  const ConversionScreen& screen = ScreenOf(oracle.conversion);
  const ShortText entry(aim->entry);
  RequireAcceptedWithoutRefusal(screen, entry);
  RequireResults(screen.results(entry), aim->value, aim->word);
  return 0;
}
