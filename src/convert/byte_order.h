#pragma once

#include "short_text.h"

/// The low byte first, as an Intel processor keeps a 16-bit value.
ShortText HexToIntelOrder(const ShortText& hex);
ShortText BinaryToIntelOrder(const ShortText& binary);
