#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "screens/number_entry.h"
#include "short_text.h"

class Console;

/// The conversion screens: one row for each conversion in one table, its
/// entry rule, its result lines and its own refusals, and one function that
/// shows any of them.

enum class NumberSystem { kBinary, kBcd, kOctal, kDecimal, kHex };

/// How many systems a result line can be in: kHex is the last.
inline constexpr std::size_t kNumberSystems = static_cast<std::size_t>(NumberSystem::kHex) + 1;

struct Result {
  NumberSystem system;
  ShortText text;
};

/// The result lines of one screen, in the order they are shown: at most one
/// for each system.
struct Results {
  std::array<Result, kNumberSystems> lines{};
  std::size_t count = 0;
};

/// Results made of these lines; more lines than systems do not compile.
template <std::size_t kCount>
requires(kCount <= kNumberSystems) Results ResultLines(const Result (&lines)[kCount]) {
  Results results;
  std::copy(lines, lines + kCount, results.lines.begin());
  results.count = kCount;
  return results;
}

/// One conversion screen: the entry it reads, the lines it shows for the
/// accepted entry, each headed by `entry_sign` and the entry as typed, and
/// its own refusals of an accepted entry, if it has any: they write their
/// message in place of the results and give true.
struct ConversionScreen {
  EntryRule entry;
  Results (*results)(const ShortText& entry);
  const char* entry_sign = "";
  bool (*refuses)(Console& console, const ShortText& entry) = nullptr;
};

/// The conversions, one screen each.
enum class Conversion { kBinary, kBcd, kDecimal, kNegativeDecimal, kOctal, kHex };

/// How many conversions there are: kHex is the last.
inline constexpr std::size_t kConversions = static_cast<std::size_t>(Conversion::kHex) + 1;

const ConversionScreen& ScreenOf(Conversion conversion);

/// Reads a number, then shows it in the other systems, or the screen's refusal.
void ShowConversionScreen(Console& console, Conversion conversion);
