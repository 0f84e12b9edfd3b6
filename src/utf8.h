#pragma once

#include <cstddef>
#include <string_view>

// The shape of UTF-8 as the keyboard and the screen see it.

constexpr bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many continuation bytes follow a lead byte; 0 for a byte that leads nothing.
constexpr int ContinuationCount(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Where the character that starts at `text[i]` ends: after its lead byte
// and the continuation bytes it leads, or after a byte that leads nothing.
constexpr std::size_t CharacterEnd(std::string_view text, std::size_t i) {
  int continuations = ContinuationCount(static_cast<unsigned char>(text[i++]));
  while (continuations-- > 0 && i < text.size() && IsContinuationByte(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

// The bytes of the first `count` characters of `text`.
constexpr std::size_t LengthOfCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < text.size(); ++n) end = CharacterEnd(text, end);
  return end;
}
