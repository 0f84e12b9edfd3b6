#pragma once

#include <string_view>

#include "short_text.h"

class Console;

// What a validator makes of an entry.
enum class Verdict { kAccepted, kRefused, kTooBig };

// One kind of number entry: its prompt, the characters it accepts and its
// size rule with the message shown for a too-big entry.
struct EntryRule {
  const char* prompt;
  std::string_view accepted;
  bool fold_case = false;                             // letters are tested in upper case
  bool (*too_big)(const ShortText& entry) = nullptr;  // nullptr: no size rule
  const char* too_big_message = nullptr;
  const char* continue_line = nullptr;
};

extern const EntryRule kBinaryEntry;
extern const EntryRule kBcdEntry;
extern const EntryRule kHexEntry;
extern const EntryRule kDecimalEntry;
extern const EntryRule kOctalEntry;
extern const EntryRule kNegativeDecimalEntry;

extern const char* const kDecimalTooBig;

// Character test, emptiness, then the size test whatever the first two found.
Verdict Validate(const EntryRule& rule, const ShortText& entry);
// Validates; a too-big entry gets its message and a wait for Enter.
bool IsAccepted(Console& console, const EntryRule& rule, const ShortText& entry);
// Discards the rest of the menu line, then prompts on a cleared screen
// until the entry is accepted, and gives it as typed.
ShortText ReadEntry(Console& console, const EntryRule& rule);

// The check of each entry, by the name the dialogue gives it.
inline bool IsValidBinary(Console& console, const ShortText& entry) {
  return IsAccepted(console, kBinaryEntry, entry);
}
inline bool IsBcdText(Console& console, const ShortText& entry) {
  return IsAccepted(console, kBcdEntry, entry);
}
inline bool IsValidHex(Console& console, const ShortText& entry) {
  return IsAccepted(console, kHexEntry, entry);
}
inline bool IsValidDecimal(Console& console, const ShortText& entry) {
  return IsAccepted(console, kDecimalEntry, entry);
}
inline bool IsValidOctal(Console& console, const ShortText& entry) {
  return IsAccepted(console, kOctalEntry, entry);
}
inline bool IsValidNegativeDecimal(Console& console, const ShortText& entry) {
  return IsAccepted(console, kNegativeDecimalEntry, entry);
}

// The reader of each entry.
inline ShortText ReadBinary(Console& console) { return ReadEntry(console, kBinaryEntry); }
inline ShortText ReadBcd(Console& console) { return ReadEntry(console, kBcdEntry); }
inline ShortText ReadHex(Console& console) { return ReadEntry(console, kHexEntry); }
inline ShortText ReadDecimal(Console& console) { return ReadEntry(console, kDecimalEntry); }
inline ShortText ReadOctal(Console& console) { return ReadEntry(console, kOctalEntry); }
inline ShortText ReadNegativeDecimal(Console& console) { return ReadEntry(console, kNegativeDecimalEntry); }
