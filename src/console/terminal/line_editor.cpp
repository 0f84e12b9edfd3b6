/*
 * Edits one line in memory and appends to `echo` the bytes that make the terminal match it. Start
 * must come before the first Apply of each line. Apply adopts the current width, changes the line,
 * then moves the terminal's cursor to the editing position. `screen_` models where the terminal's
 * cursor stands, so every byte echoed must be matched by a change to it. Each character counts as
 * one column, which makes a screen offset the start column plus the index.
 */
#include "console/terminal/line_editor.h"

#include "console/terminal/utf8.h"

namespace {

// Never gives 0, so the divisions by width_ stay defined.
std::size_t UsableWidth(int width) { return width > 0 ? static_cast<std::size_t>(width) : 80; }

// A character the terminal can show as it is: a printable ASCII character
// or a whole UTF-8 sequence of a character outside the C1 controls.
bool IsShowable(const char* bytes, std::size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (length == 1) return lead >= 0x20 && lead < 0x7F;
  const int continuations = ContinuationCount(lead);
  // Refuses a stray continuation byte at the front and a sequence of the wrong length: E2 82 has
  // two bytes where its lead calls for three.
  if (continuations == 0 || length != static_cast<std::size_t>(continuations) + 1) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuationByte(static_cast<unsigned char>(bytes[i]))) return false;
  }
  const auto second = static_cast<unsigned char>(bytes[1]);
  if (lead == 0xC2 && second < 0xA0) return false;   // C1 control
  if (lead == 0xE0 && second < 0xA0) return false;   // overlong
  if (lead == 0xED && second >= 0xA0) return false;  // surrogate
  if (lead == 0xF0 && second < 0x90) return false;   // overlong
  if (lead == 0xF4 && second >= 0x90) return false;  // beyond U+10FFFF
  return true;
}

}  // namespace

void LineEditor::Start(std::size_t start_column, int width) {
  size_ = 0;
  cursor_ = 0;
  start_column_ = start_column;
  width_ = UsableWidth(width);
  const std::size_t offset = start_column;
  // Text that exactly fills a row leaves the cursor waiting at its end: at width 80, start column
  // 80 is row 0, column 79, pending, while 85 is row 1, column 5.
  if (offset > 0 && offset % width_ == 0) {
    screen_ = {offset / width_ - 1, width_ - 1, true};
  } else {
    screen_ = {offset / width_, offset % width_, false};
  }
}

bool LineEditor::Apply(const Key& key, int width, std::string& echo) {
  FollowWidth(width);
  switch (key.kind) {
    case Key::Kind::kCharacter: Type(key.text, echo); break;
    case Key::Kind::kBackspace:
    case Key::Kind::kCtrlS: RemoveLast(echo); break;
    case Key::Kind::kEscape:
    case Key::Kind::kCtrlY: Erase(echo); break;
    case Key::Kind::kHome: cursor_ = 0; break;
    case Key::Kind::kEnd: cursor_ = size_; break;
    case Key::Kind::kLeft: cursor_ -= cursor_ > 0 ? 1 : 0; break;
    case Key::Kind::kRight: cursor_ += cursor_ < size_ ? 1 : 0; break;
    case Key::Kind::kEnter:
    // A failed read also ends the line, and what was typed so far stays available through Text.
    case Key::Kind::kFailed: Finish(echo); return true;
    case Key::Kind::kIgnored: break;
  }
  // RemoveLast and Erase leave the terminal's cursor after the blanks they wrote; this brings it
  // back.
  MoveTo(cursor_, echo);
  return false;
}

std::string LineEditor::Text() const {
  std::string text;
  for (std::size_t i = 0; i < size_; ++i) text.append(line_[i].bytes.data(), line_[i].length);
  return text;
}

void LineEditor::Type(const std::string& bytes, std::string& echo) {
  // Once the cursor is past the last slot, typing is ignored without an echo. The size limit of 4
  // matches the storage of one Character.
  if (bytes.empty() || bytes.size() > 4 || cursor_ >= kMaxCharacters) return;
  Character c;
  std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
  c.length = static_cast<std::uint8_t>(bytes.size());
  line_[cursor_] = c;
  // The line grows only when typing at its end; elsewhere the character under the cursor is
  // replaced, whatever its byte length.
  if (cursor_ == size_) ++size_;
  Show(c, echo);
  ++cursor_;
}

void LineEditor::RemoveLast(std::string& echo) {
  // With the cursor inside the line, Backspace does nothing.
  if (size_ == 0 || cursor_ != size_) return;
  --size_;
  cursor_ = size_;
  MoveTo(size_, echo);
  Show(Character{{' '}, 1}, echo);
}

void LineEditor::Erase(std::string& echo) {
  MoveTo(0, echo);
  // The blanks must be written before size_ is cleared, since it tells how many cells to cover.
  for (std::size_t i = 0; i < size_; ++i) Show(Character{{' '}, 1}, echo);
  size_ = 0;
  cursor_ = 0;
}

// The line end goes after the whole line, wherever the cursor was.
void LineEditor::Finish(std::string& echo) {
  MoveTo(size_, echo);
  echo += "\r\n";
  screen_ = {};
}

// Writes a character where the terminal's cursor stands.
void LineEditor::Show(const Character& c, std::string& echo) {
  if (IsShowable(c.bytes.data(), c.length)) {
    echo.append(c.bytes.data(), c.length);
  } else {
    echo += kStandIn;
  }
  // The terminal wraps only when the next character arrives, so that character lands in column 0
  // of the following row.
  if (screen_.pending) screen_ = {screen_.row + 1, 0, false};
  if (screen_.column + 1 == width_) {
    screen_.pending = true;
  } else {
    ++screen_.column;
  }
}

void LineEditor::MoveTo(std::size_t index, std::string& echo) {
  const std::size_t offset = OffsetOf(index);
  const std::size_t row = offset / width_;
  const std::size_t column = offset % width_;
  // The next character will wrap there by itself: pending on row 0 at width 80 already stands for
  // offset 80.
  if (screen_.pending && offset == (screen_.row + 1) * width_) return;
  if (!screen_.pending && row == screen_.row && column == screen_.column) return;
  if (row < screen_.row) {
    echo += "\x1b[" + std::to_string(screen_.row - row) + "A";
  }
  // Down with line feeds: they make the row when the line reaches the bottom.
  for (std::size_t r = screen_.row; r < row; ++r) echo += '\n';
  echo += '\r';
  // Counted from column 0 after the carriage return. Column 0 is left out because terminals treat
  // a count of 0 as 1.
  if (column > 0) echo += "\x1b[" + std::to_string(column) + "C";
  screen_ = {row, column, false};
}

// After a resize the terminal has rewrapped the line to the new width.
void LineEditor::FollowWidth(int width) {
  const std::size_t usable = UsableWidth(width);
  if (usable == width_) return;
  width_ = usable;
  // Between keys the terminal's cursor rests at cursor_, so its new place follows from the offset:
  // 100 is row 1, column 20 at width 80, and row 1, column 40 at width 60.
  const std::size_t offset = OffsetOf(cursor_);
  screen_ = {offset / width_, offset % width_, false};
}
