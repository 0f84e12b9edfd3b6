#pragma once

#include "short_text.h"

class Console;

// Each reader discards the rest of the menu line, then prompts on a cleared
// screen until its validator accepts the entry, and gives it as typed.
ShortText ReadBinary(Console& console);
ShortText ReadBcd(Console& console);
ShortText ReadHex(Console& console);
ShortText ReadDecimal(Console& console);
ShortText ReadOctal(Console& console);
ShortText ReadNegativeDecimal(Console& console);

// Wrong characters and empty entries are refused silently; a too-large
// entry gets its message and a wait for Enter before it is refused.
bool IsValidBinary(Console& console, const ShortText& entry);
bool IsBcdText(const ShortText& entry);
bool IsValidHex(Console& console, const ShortText& entry);
bool IsValidDecimal(Console& console, const ShortText& entry);
bool IsValidOctal(Console& console, const ShortText& entry);
bool IsValidNegativeDecimal(Console& console, const ShortText& entry);

extern const char* const kDecimalTooBig;
