#pragma once

#include <array>
#include <cstddef>

#include "short_text.h"

class Console;

// The six conversion screens: read a number, show it in the other systems.
void ShowBinaryScreen(Console& console);
void ShowBcdScreen(Console& console);
void ShowDecimalScreen(Console& console);
void ShowNegativeDecimalScreen(Console& console);
void ShowOctalScreen(Console& console);
void ShowHexScreen(Console& console);

enum class NumberSystem { kBinary, kBcd, kOctal, kDecimal, kHex };

struct Result {
  NumberSystem system;
  ShortText text;
};

// The result lines of one screen, in the order they are shown.
struct Results {
  std::array<Result, 4> lines{};
  std::size_t count = 0;
};

// What each screen shows for an accepted entry; the BCD screen takes the
// decoded decimal text of a valid entry of at most 65535.
Results BinaryResults(const ShortText& entry);
Results BcdResults(const ShortText& decimal);
Results DecimalResults(const ShortText& entry);
Results NegativeDecimalResults(const ShortText& entry);
Results OctalResults(const ShortText& entry);
Results HexResults(const ShortText& entry);
