#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "screens/number_entry.h"
#include "short_text.h"

class Console;

enum class NumberSystem { kBinary, kBcd, kOctal, kDecimal, kHex };

struct Result {
  NumberSystem system;
  ShortText text;
};

// The result lines of one screen, in the order they are shown: one for
// each system but the entry's own, so never more than four.
struct Results {
  static constexpr std::size_t kMostLines = 4;
  std::array<Result, kMostLines> lines{};
  std::size_t count = 0;
};

// Results made of these lines; a fifth line does not compile.
template <std::size_t kCount>
requires(kCount <= Results::kMostLines) Results ResultLines(const Result (&lines)[kCount]) {
  Results results;
  std::copy(lines, lines + kCount, results.lines.begin());
  results.count = kCount;
  return results;
}

// What each screen shows for an accepted entry; the BCD screen takes the
// decoded decimal text of a valid entry of at most 65535.
Results BinaryResults(const ShortText& entry);
Results BcdResults(const ShortText& decimal);
Results DecimalResults(const ShortText& entry);
Results NegativeDecimalResults(const ShortText& entry);
Results OctalResults(const ShortText& entry);
Results HexResults(const ShortText& entry);

// One conversion screen: the entry it reads, the lines it shows for the
// accepted entry, each headed by the entry as typed after `head_prefix`,
// and its own refusals of an accepted entry, if it has any: they write
// their message in place of the results and give true.
struct ConversionScreen {
  const EntryRule& entry;
  Results (*results)(const ShortText& entry);
  const char* head_prefix = "";
  bool (*refuses)(Console& console, const ShortText& entry) = nullptr;
};

// The six screens, one row each.
extern const ConversionScreen kBinaryScreen;
extern const ConversionScreen kBcdScreen;
extern const ConversionScreen kDecimalScreen;
extern const ConversionScreen kNegativeDecimalScreen;
extern const ConversionScreen kOctalScreen;
extern const ConversionScreen kHexScreen;

// Reads a number, then shows it in the other systems, or the screen's refusal.
void ShowConversionScreen(Console& console, const ConversionScreen& screen);

// A screen of the table as an action of the menu.
template <const ConversionScreen& kScreen>
void ShowScreen(Console& console) {
  ShowConversionScreen(console, kScreen);
}
