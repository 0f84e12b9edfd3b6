#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/line_input/screen_layout.h"

/// The terminal's screen as the program draws it: the bytes on their way to
/// the terminal, the model of where they leave the cursor (ScreenModel), and
/// the text written since the last clear, kept to draw the screen again when
/// the terminal changes size or the program continues after a stop. Every
/// byte goes out through one of its operations, each of which moves the
/// model with the bytes it sends, so the two never part.
class Screen {
 public:
  // Cursor to the top left corner, then the whole screen blank.
  static constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";

  // A dumb terminal (TERM=dumb) shows escape sequences as text: a clear is
  // a line end there.
  explicit Screen(bool dumb = false);
  // The bytes that end a line on this terminal: CR LF, or LF alone where the
  // terminal's own output processing adds the CR (a dumb one may).
  void SetLineEnd(std::string_view bytes) { line_end_ = bytes; }

  // A width of 0 is taken as 80 columns; ScreenModel::kAnyHeight as tall enough.
  void Resize(std::size_t width, std::size_t height) { model_.Resize(width, height); }

  // Text as the screens write it, characters, line ends and all, kept for a redraw.
  void Write(std::string_view text);
  // A line end as the screens write it: the cursor to the next row's start.
  void WriteLineEnd();
  void Clear();
  // Clear, and the text kept since the last clear, at the present size.
  void Redraw();

  // The bytes of one cell of the edited line, `columns` columns wide, at the
  // cursor. Not kept: the editor draws its line again itself.
  void Put(std::string_view bytes, std::size_t columns);
  // Moves the cursor; false where that row has scrolled off. A cursor that
  // waits after the last column stays there for the next row's start,
  // where the next character goes all the same.
  bool MoveTo(ScreenPosition target);
  // The cursor on a cell that holds a character, shown there: at the start
  // of a row too, not waiting after the last column of the row above.
  void ShowCursorOn(ScreenPosition cell);
  // Ends the edited line, which the screen showed as `shown`; kept for a redraw.
  void EndLine(std::string_view shown);
  // Sounds the terminal's bell: no column, nothing kept.
  void Bell() { output_ += '\a'; }

  // What is still to be sent to the terminal; Sent() once it has gone.
  const std::string& Pending() const { return output_; }
  void Sent() { output_.clear(); }

  ScreenPosition Cursor() const { return model_.Cursor(); }
  std::size_t Width() const { return model_.Width(); }
  bool Visible(std::size_t row) const { return model_.Visible(row); }

 private:
  void KeepForRedraw(std::string_view text);
  ScreenPosition Settable(ScreenPosition target) const;
  bool WaitsToWrapInto(ScreenPosition target) const;

  bool dumb_;
  std::string line_end_ = "\r\n";
  std::string output_;
  std::string kept_;  // written since the last clear, at most kKeptLimit bytes
  ScreenModel model_;
};
