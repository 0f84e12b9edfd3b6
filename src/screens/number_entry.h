#pragma once

#include <cstddef>
#include <string_view>

#include "short_text.h"

class Console;

/// Number entry: a rule for each kind of entry (its prompt, its characters,
/// its size), the verdict on an entry, and the reading of one until the
/// rule accepts it.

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

// Size rules. Sizes count characters as the line editor shows them, so that
// a long entry of letters from elsewhere is refused like any wrong character.
bool LongerThan(const ShortText& entry, std::size_t characters);
// The entry read as a real number (ReadRealNumber) is above the bound.
bool AboveAsNumber(const ShortText& entry, double bound);

// The size test first, whatever the characters; then the character test
// and emptiness.
Verdict Validate(const EntryRule& rule, const ShortText& entry);
// Validates; a too-big entry gets its message and a wait for Enter.
bool IsAccepted(Console& console, const EntryRule& rule, const ShortText& entry);
// Discards the rest of the menu line, then prompts on a cleared screen
// until the entry is accepted, and gives it as typed.
ShortText ReadEntry(Console& console, const EntryRule& rule);
