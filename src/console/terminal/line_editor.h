#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/terminal/key_decoder.h"

// The keyboard line editor: overwrite at the cursor, Backspace at the end
// of the line only, Esc or Ctrl+Y to erase, Home, End, Left and Right.
// It works on whole characters (a UTF-8 character is one) and produces the
// bytes that echo each edit, keeping the cursor right across wrapped rows.
class LineEditor {
 public:
  static constexpr std::size_t kMaxCharacters = 254;
  static constexpr char kStandIn = '?';  // shown in place of a control character

  // `start_column`: characters already on the screen line before the editor.
  void Start(std::size_t start_column, int width);
  // Applies one key, appending its echo; true once Enter has ended the line.
  bool Apply(const Key& key, int width, std::string& echo);

  std::string Text() const;
  std::size_t Size() const { return size_; }
  std::size_t Cursor() const { return cursor_; }

 private:
  struct Character {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
  };
  // Where the terminal's cursor stands, in rows from the start of the
  // screen line; `pending` is the state after a character in the last column.
  struct ScreenCursor {
    std::size_t row = 0;
    std::size_t column = 0;
    bool pending = false;
  };

  void Type(const std::string& bytes, std::string& echo);
  void RemoveLast(std::string& echo);
  void Erase(std::string& echo);
  void Finish(std::string& echo);
  void MoveTo(std::size_t index, std::string& echo);
  void Show(const Character& c, std::string& echo);
  void FollowWidth(int width);
  std::size_t OffsetOf(std::size_t index) const { return start_column_ + index; }

  std::array<Character, kMaxCharacters> line_{};
  std::size_t size_ = 0;
  std::size_t cursor_ = 0;
  std::size_t start_column_ = 0;
  std::size_t width_ = 80;
  ScreenCursor screen_;
};
