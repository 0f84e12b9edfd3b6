#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

/// How text lands on a terminal screen: the columns a character takes and
/// where the cursor stands after a text, the way terminals wrap it.

// The columns a character takes, given as its bytes: 2 for a wide one, 0
// for a combining mark, 1 for the rest; -1 when the terminal cannot show it
// (a control character, a broken or unassigned sequence). In a single-byte
// character set every byte is a character of one column but the controls.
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

// The terminal's screen as the program's writes leave it: its size and
// where the cursor stands. Rows are counted from the last clear, so a row
// keeps its number when the screen scrolls; the rows above `Top()` have
// scrolled off the top.
class ScreenModel {
 public:
  static constexpr std::size_t kAnyHeight = 0;  // the screen is taken as tall enough

  // A width of 0 is taken as 80 columns, as terminals that say nothing have.
  void Resize(std::size_t width, std::size_t height);
  void Clear() { cursor_ = {}, top_ = 0; }
  // Text as the screens write it: characters, line ends and bells.
  void Write(std::string_view text);

  // The cursor's moves as they are sent: a character of `columns` columns,
  // CR, LF (which scrolls at the bottom), up, and right from the row start.
  void Put(std::size_t columns);
  void Return() { cursor_.column = 0; }
  void LineFeed();
  void Up(std::size_t rows) { cursor_.row -= std::min(rows, cursor_.row - top_); }
  void Right(std::size_t columns) { cursor_.column = std::min(cursor_.column + columns, width_ - 1); }

  ScreenPosition Cursor() const { return cursor_; }
  std::size_t Width() const { return width_; }
  std::size_t Top() const { return top_; }
  bool Visible(std::size_t row) const { return row >= top_; }

 private:
  void ScrollToCursor();

  ScreenPosition cursor_;
  std::size_t top_ = 0;
  std::size_t width_ = 80;
  std::size_t height_ = kAnyHeight;
};
