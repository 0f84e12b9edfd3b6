#pragma once

#include <array>
#include <cstddef>

/// A text file open for writing, with its 256-byte output buffer.
struct TextFile {
  bool open = false;
  std::array<char, 256> buffer{};
  std::size_t buffered = 0;
};
