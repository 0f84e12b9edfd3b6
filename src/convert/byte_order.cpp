#include "convert/byte_order.h"

#include "convert/binary.h"

namespace {

// Two bytes of `width` digits each: the low one, a blank, the high one.
ShortText SwapBytes(const ShortText& word, std::size_t width) {
  return word.Sub(width, width) + " " + word.Sub(0, width);
}

}  // namespace

ShortText HexToIntelOrder(const ShortText& hex) {
  switch (hex.size()) {
    case 1: return "0" + hex;
    case 2: return hex;
    case 3: return SwapBytes("0" + hex, 2);
    case 4: return SwapBytes(hex, 2);
    default: return hex;
  }
}

ShortText BinaryToIntelOrder(const ShortText& binary) {
  if (binary.size() <= 8) return PadLeft8(binary, '0');
  if (binary.size() <= 16) return SwapBytes(PadLeft16(binary, '0'), 8);
  return binary;
}
