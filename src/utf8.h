#pragma once

/// The shape of UTF-8 as the keyboard and the screen see it.

constexpr bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many continuation bytes follow a lead byte; 0 for a byte that leads nothing.
constexpr int ContinuationCount(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}
