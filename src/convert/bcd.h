#pragma once

#include "short_text.h"

/// BCD texts: one group of four binary digits per decimal digit. The
/// decoder marks every group from 1010 to 1111 with "?".

// Each decimal digit becomes its group followed by one blank.
ShortText DecimalToBcd(const ShortText& decimal);
ShortText NibbleToBcdDigit(const ShortText& group);
// True when the binary digits of the text, blanks and all else skipped,
// form whole groups of four. The decoder must only be given such a text.
bool HasWholeBcdGroups(const ShortText& bcd);
// Decodes every whole group of the text's binary digits, leading zeros kept.
ShortText BcdToDecimal(const ShortText& bcd);
bool HasInvalidBcdMark(const ShortText& decimal);
// True when the value of a text of decimal digits is above kLargestWord.
bool IsAboveWordRange(const ShortText& decimal);
