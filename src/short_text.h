#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A text of at most 255 characters held in place, without the heap.
// Assigning or appending past the limit keeps the first 255 characters.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 255;

  constexpr ShortText() = default;
  constexpr ShortText(const char* text) : ShortText(std::string_view(text)) {}
  constexpr ShortText(std::string_view text) { Append(text); }
  constexpr ShortText(std::size_t count, char c) {
    for (std::size_t i = 0; i < count && size_ < kCapacity; ++i) chars_[size_++] = c;
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr std::string_view view() const { return {chars_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }

  // The characters from `start` (0-based), at most `count` of them.
  constexpr ShortText Sub(std::size_t start, std::size_t count = kCapacity) const {
    if (start >= size_) return {};
    return ShortText(view().substr(start, count));
  }

  constexpr ShortText& Append(std::string_view text) {
    for (char c : text) {
      if (size_ == kCapacity) break;
      chars_[size_++] = c;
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
  std::array<char, kCapacity> chars_{};
  std::size_t size_ = 0;
};

// The text with every letter a to z in upper case; all else as it is.
constexpr ShortText UpperCase(const ShortText& text) {
  ShortText upper;
  for (char c : text.view()) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}
