#pragma once

#include <cstddef>
#include <string_view>

#include "utf8.h"

/// What one character is: a UTF-8 sequence, or every byte one character
/// where the user's locale has a single-byte character set (ISO-8859-2 on a
/// Polish console, say). The keyboard, the screen and the texts count alike
/// by it; it is chosen once, at the start, before any text is read.
enum class CharacterSet { kUtf8, kSingleByte };

namespace character_set_detail {
inline CharacterSet in_use = CharacterSet::kUtf8;
}  // namespace character_set_detail

inline void UseCharacterSet(CharacterSet set) { character_set_detail::in_use = set; }
inline CharacterSet CharacterSetInUse() { return character_set_detail::in_use; }

// How many bytes follow `lead` in its character; 0 for a byte that leads nothing.
inline int ContinuationsAfter(unsigned char lead) {
  if (lead < 0xC2) return 0;  // ASCII, most of every text, leads nothing in either set
  return CharacterSetInUse() == CharacterSet::kSingleByte ? 0 : ContinuationCount(lead);
}

// Where the character that starts at `text[i]` ends: after its lead byte
// and the continuation bytes it leads, or after a byte that leads nothing.
inline std::size_t CharacterEnd(std::string_view text, std::size_t i) {
  int continuations = ContinuationsAfter(static_cast<unsigned char>(text[i++]));
  while (continuations-- > 0 && i < text.size() && IsContinuationByte(static_cast<unsigned char>(text[i])))
    ++i;
  return i;
}

// The bytes of the first `count` characters of `text`.
inline std::size_t LengthOfCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < text.size(); ++n) end = CharacterEnd(text, end);
  return end;
}
