#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "character_set.h"

/// A text of at most 255 characters held in place, without the heap.
/// Assigning or appending past the limit keeps the first 255 characters.
/// A character is one byte or one UTF-8 sequence, as the line editor counts
/// them in the character set in use (character_set.h), and is never split;
/// sizes and positions count bytes, which is the same for every digit text.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 255;
  static constexpr std::size_t kMaxBytes = kCapacity * 4;

  constexpr ShortText() = default;
  constexpr ShortText(const char* text) : ShortText(std::string_view(text)) {}
  constexpr ShortText(std::string_view text) { Append(text); }
  constexpr ShortText(std::size_t count, char c) {
    for (std::size_t i = 0; i < count; ++i) Append(std::string_view(&c, 1));
  }
  // Copies only the bytes in use: most texts are a few digits long.
  constexpr ShortText(const ShortText& other) { *this = other; }
  constexpr ShortText& operator=(const ShortText& other) {
    for (std::size_t i = 0; i < other.size_; ++i) bytes_[i] = other.bytes_[i];
    size_ = other.size_;
    characters_ = other.characters_;
    pending_continuations_ = other.pending_continuations_;
    return *this;
  }

  constexpr std::size_t size() const { return size_; }
  constexpr std::size_t Characters() const { return characters_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }

  // The bytes from `start` (0-based), at most `count` of them.
  constexpr ShortText Sub(std::size_t start, std::size_t count = kMaxBytes) const {
    if (start >= size_) return {};
    return ShortText(view().substr(start, count));
  }

  constexpr ShortText& Append(std::string_view text) {
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (pending_continuations_ > 0 && IsContinuationByte(byte)) {
        --pending_continuations_;
      } else {
        if (characters_ == kCapacity) break;
        ++characters_;
        pending_continuations_ = ContinuationsAfter(byte);
      }
      bytes_[size_++] = c;
    }
    return *this;
  }
  constexpr ShortText& operator+=(std::string_view text) { return Append(text); }
  constexpr ShortText& operator+=(char c) { return Append(std::string_view(&c, 1)); }

  friend constexpr ShortText operator+(ShortText left, std::string_view right) { return left.Append(right); }
  friend constexpr ShortText operator+(ShortText left, const ShortText& right) {
    return left.Append(right.view());
  }
  friend constexpr ShortText operator+(ShortText left, const char* right) { return left.Append(right); }
  friend constexpr ShortText operator+(ShortText left, char right) { return left += right; }
  friend constexpr ShortText operator+(std::string_view left, const ShortText& right) {
    return ShortText(left).Append(right.view());
  }
  friend constexpr ShortText operator+(const char* left, const ShortText& right) {
    return ShortText(left).Append(right.view());
  }

  friend constexpr bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend constexpr bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend constexpr bool operator==(const ShortText& a, const char* b) {
    return a.view() == std::string_view(b);
  }

 private:
  std::array<char, kMaxBytes> bytes_;  // only the first size_ are in use
  std::size_t size_ = 0;
  std::size_t characters_ = 0;
  int pending_continuations_ = 0;  // of the last character's UTF-8 sequence
};

// The text with every letter a to z in upper case; all else as it is.
constexpr ShortText UpperCase(const ShortText& text) {
  ShortText upper;
  for (char c : text.view()) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}
