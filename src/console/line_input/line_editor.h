#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/line_input/key_decoder.h"
#include "console/line_input/screen.h"
#include "console/line_input/screen_layout.h"

/// The keyboard line editor: overwrite at the cursor, Backspace at the end
/// of the line only, Esc or Ctrl+Y to erase, Home, End, Left and Right, on
/// whole characters. It starts where the screen has the cursor, echoes each
/// edit through the screen, and lays the line out as the terminal does
/// (screen_layout.h), across wrapped rows and a line taller than the screen.
class LineEditor {
 public:
  static constexpr std::size_t kMaxCharacters = 254;
  static constexpr char kStandIn = '?';  // shown in place of what the terminal cannot show

  // An empty line at the cursor of `screen`, which lives as long as the editor uses it.
  void Start(Screen& screen);
  // Applies one key and echoes it; true once Enter has ended the line.
  bool Apply(const Key& key);
  // Draws the whole line again at the cursor, on a screen redrawn up to it.
  void Redraw();

  std::string Text() const;
  // The line as the screen shows it, stand-ins in place.
  std::string Shown() const;
  std::size_t Size() const { return size_; }
  std::size_t Cursor() const { return cursor_; }

 private:
  struct Character {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
    std::uint8_t columns = 1;
    bool stand_in = false;
  };
  static Character Measured(const std::string& bytes);
  static const Character kBlank;

  void Type(const std::string& bytes);
  void RemoveLast();
  void Erase();
  void Finish();
  void PlaceCursor();

  // Where character `index` starts; Layout(size_) is the end of the line.
  ScreenPosition Layout(std::size_t index) const;
  std::size_t BaseOf(std::size_t index) const;
  std::size_t ColumnsAt(std::size_t index) const;
  bool StandsAlone(std::size_t index) const;
  // Draws characters [from, to) and blanks what stood after the line up to `old_end`.
  void Draw(std::size_t from, std::size_t to, ScreenPosition old_end);
  void Show(std::size_t index);
  void Show(const Character& c);
  void Blank(ScreenPosition from, ScreenPosition to);

  std::array<Character, kMaxCharacters> line_{};
  std::size_t size_ = 0;
  std::size_t cursor_ = 0;
  Screen* screen_ = nullptr;
  ScreenPosition start_;  // where the line starts on the screen
};
