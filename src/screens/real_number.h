#pragma once

#include "short_text.h"

/// The entry read as a decimal real number: blanks or tabs, a sign, digits
/// with an optional fraction and exponent, and nothing after. Any other
/// text reads as 0; an exponent too large gives infinity.
double ReadRealNumber(const ShortText& entry);
