#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/line_input/key_decoder.h"
#include "console/line_input/screen_layout.h"

// The keyboard line editor: overwrite at the cursor, Backspace at the end
// of the line only, Esc or Ctrl+Y to erase, Home, End, Left and Right.
// It works on whole characters (a UTF-8 character is one) and produces the
// bytes that echo each edit. It lays the line out as the terminal does
// (wide characters take two columns, combining marks none, a character
// that does not fit goes to the next row) and keeps the terminal's cursor
// where it belongs across wrapped rows, also when the line is taller than
// the screen: what has scrolled off the top is not drawn again. It starts
// where the screen model has the cursor, and moves the model with every
// byte of its echo.
class LineEditor {
 public:
  static constexpr std::size_t kMaxCharacters = 254;
  static constexpr char kStandIn = '?';  // shown in place of what the terminal cannot show

  // An empty line at the cursor of `screen`, which lives as long as the editor uses it.
  void Start(ScreenModel& screen);
  // Applies one key, appending its echo; true once Enter has ended the line.
  bool Apply(const Key& key, std::string& echo);
  // Draws the whole line again at the cursor, on a screen redrawn up to it.
  void Redraw(std::string& echo);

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

  void Type(const std::string& bytes, std::string& echo);
  void RemoveLast(std::string& echo);
  void Erase(std::string& echo);
  void Finish(std::string& echo);

  // Where character `index` starts; Layout(size_) is the end of the line.
  ScreenPosition Layout(std::size_t index) const;
  std::size_t BaseOf(std::size_t index) const;
  std::size_t ColumnsAt(std::size_t index) const;
  bool StandsAlone(std::size_t index) const;
  // Draws characters [from, to) and blanks what stood after the line up to `old_end`.
  void Draw(std::size_t from, std::size_t to, ScreenPosition old_end, std::string& echo);
  void Show(std::size_t index, std::string& echo);
  void Show(const Character& c, std::string& echo);
  void Blank(ScreenPosition from, ScreenPosition to, std::string& echo);
  // Moves the terminal's cursor; false where that row has scrolled off.
  bool MoveTo(ScreenPosition target, std::string& echo);

  std::array<Character, kMaxCharacters> line_{};
  std::size_t size_ = 0;
  std::size_t cursor_ = 0;
  ScreenModel* screen_ = nullptr;
  ScreenPosition start_;  // where the line starts on the screen
};
