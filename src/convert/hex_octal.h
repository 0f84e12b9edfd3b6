#pragma once

#include "short_text.h"

/// Translation between binary texts and hexadecimal or octal texts, by the
/// digit tables alone: groups are matched as whole texts, never computed.

ShortText NibbleToHexDigit(const ShortText& group);
ShortText HexDigitToNibble(const ShortText& digit);
ShortText TriadToOctalDigit(const ShortText& group);
ShortText OctalDigitToTriad(const ShortText& digit);

// Takes a binary text of exactly 8 or 16 digits.
ShortText BinaryToHex(const ShortText& binary);
// Takes upper-case digits; four binary digits per hexadecimal digit.
ShortText HexToBinary(const ShortText& hex);
// Without leading zeros; the value zero gives "0".
ShortText OctalToBinary(const ShortText& octal);
// A byte-wide value gives three digits; a word-wide one no leading zeros.
ShortText BinaryToOctal(const ShortText& binary);
