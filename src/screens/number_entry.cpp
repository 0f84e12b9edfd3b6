#include "screens/number_entry.h"

#include "console/console.h"
#include "screens/real_number.h"

namespace {

bool OnlyAccepted(const EntryRule& rule, const ShortText& entry) {
  const ShortText tested = rule.fold_case ? UpperCase(entry) : entry;
  return tested.view().find_first_not_of(rule.accepted) == std::string_view::npos;
}

}  // namespace

bool LongerThan(const ShortText& entry, std::size_t characters) { return entry.Characters() > characters; }

// The size test comes before the character test and reads the entry as a
// real number: `70000`, ` 70000` and `1e5` get the too-big message, which
// names the bound, while `99999x`, no number at all, is refused silently.
bool AboveAsNumber(const ShortText& entry, double bound) { return ReadRealNumber(entry) > bound; }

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
