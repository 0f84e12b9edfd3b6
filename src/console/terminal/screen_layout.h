#pragma once

#include <cstddef>
#include <string_view>

// How text lands on a terminal screen: the columns a character takes and
// where the cursor stands after a text, the way terminals wrap it.

// The columns a character takes, given as its bytes: 2 for a wide one, 0
// for a combining mark, 1 for the rest; -1 when the terminal cannot show it
// (a control character, a broken or unassigned sequence).
int DisplayWidth(std::string_view character);

// A cursor on the screen: its row and column, both from 0. A column equal
// to the width is the state after a character in the last column, where
// the next character wraps to the next row first.
struct ScreenPosition {
  std::size_t row = 0;
  std::size_t column = 0;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

// The cell where a character of `columns` columns is drawn from `at`: a
// character that does not fit on the row goes to the start of the next.
ScreenPosition CellFor(ScreenPosition at, std::size_t columns, std::size_t width);
// Where the cursor stands after that character.
ScreenPosition After(ScreenPosition at, std::size_t columns, std::size_t width);

// Where the cursor stands after `text` is written from the top left corner
// of a cleared screen of `width` columns and `height` rows (the screen
// scrolls at the bottom), with the displayed columns of its last line.
struct TextEnd {
  ScreenPosition cursor;
  std::size_t line_columns = 0;
};
TextEnd EndOfText(std::string_view text, std::size_t width, std::size_t height);
