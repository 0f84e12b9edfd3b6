#include "console/line_input/line_editor.h"

#include <algorithm>

namespace {

bool Before(ScreenPosition a, ScreenPosition b) {
  return a.row < b.row || (a.row == b.row && a.column < b.column);
}

}  // namespace

const LineEditor::Character LineEditor::kBlank = Measured(" ");

LineEditor::Character LineEditor::Measured(const std::string& bytes) {
  Character c;
  std::copy(bytes.begin(), bytes.end(), c.bytes.begin());
  c.length = static_cast<std::uint8_t>(bytes.size());
  const int columns = DisplayWidth(bytes);
  c.stand_in = columns < 0;
  c.columns = static_cast<std::uint8_t>(columns < 0 ? 1 : columns);
  return c;
}

void LineEditor::Start(ScreenModel& screen) {
  size_ = 0;
  cursor_ = 0;
  screen_ = &screen;
  start_ = screen.Cursor();
}

void LineEditor::Redraw(std::string& echo) {
  start_ = screen_->Cursor();
  Draw(0, size_, Layout(size_), echo);
  MoveTo(Layout(cursor_), echo);
}

bool LineEditor::Apply(const Key& key, std::string& echo) {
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
    case Key::Kind::kEnter: Finish(echo); return true;
    case Key::Kind::kIgnored: break;
  }
  MoveTo(Layout(cursor_), echo);
  return false;
}

std::string LineEditor::Text() const {
  std::string text;
  for (std::size_t i = 0; i < size_; ++i) text.append(line_[i].bytes.data(), line_[i].length);
  return text;
}

std::string LineEditor::Shown() const {
  std::string shown;
  for (std::size_t i = 0; i < size_; ++i) {
    if (StandsAlone(i)) shown += ' ';
    if (line_[i].stand_in) {
      shown += kStandIn;
    } else {
      shown.append(line_[i].bytes.data(), line_[i].length);
    }
  }
  return shown;
}

// The first character of the cell that `index` belongs to: a combining
// mark is drawn together with the character before it.
std::size_t LineEditor::BaseOf(std::size_t index) const {
  while (index > 0 && index < size_ && line_[index].columns == 0) --index;
  return index;
}

void LineEditor::Type(const std::string& bytes, std::string& echo) {
  if (bytes.empty() || bytes.size() > 4 || cursor_ >= kMaxCharacters) return;
  const std::size_t at = cursor_;
  const ScreenPosition old_end = Layout(size_);
  const bool appending = at == size_;
  const std::size_t old_columns = appending ? 1 : ColumnsAt(at);
  line_[at] = Measured(bytes);
  if (appending) ++size_;
  std::size_t to = at + 1;
  if (!appending && old_columns != ColumnsAt(at)) {
    to = size_;  // everything after it moves
  } else {
    while (to < size_ && line_[to].columns == 0) ++to;  // marks that rode on the old cell
  }
  const std::size_t from = old_columns == 0 && at > 0 ? BaseOf(at - 1) : BaseOf(at);
  Draw(from, to, old_end, echo);
  cursor_ = at + 1;
}

void LineEditor::RemoveLast(std::string& echo) {
  if (size_ == 0 || cursor_ != size_) return;
  const ScreenPosition old_end = Layout(size_);
  const bool mark = ColumnsAt(size_ - 1) == 0;
  --size_;
  cursor_ = size_;
  // A mark goes by drawing its character again without it.
  Draw(mark && size_ > 0 ? BaseOf(size_ - 1) : size_, size_, old_end, echo);
}

void LineEditor::Erase(std::string& echo) {
  const ScreenPosition old_end = Layout(size_);
  size_ = 0;
  cursor_ = 0;
  Draw(0, 0, old_end, echo);
}

// The line end goes after the whole line, wherever the cursor was.
void LineEditor::Finish(std::string& echo) {
  MoveTo(Layout(size_), echo);
  echo += "\r\n";
  screen_->Return();
  screen_->LineFeed();
}

ScreenPosition LineEditor::Layout(std::size_t index) const {
  const std::size_t width = screen_->Width();
  ScreenPosition at = start_;
  for (std::size_t i = 0; i < index; ++i) at = After(at, ColumnsAt(i), width);
  return at;
}

void LineEditor::Draw(std::size_t from, std::size_t to, ScreenPosition old_end, std::string& echo) {
  const std::size_t width = screen_->Width();
  ScreenPosition at = Layout(from);
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t columns = ColumnsAt(i);
    const ScreenPosition cell = CellFor(at, columns, width);
    // A wide character that does not fit leaves the last column blank,
    // which may have scrolled off while the character itself has not.
    if (cell != at && at.column < width && screen_->Visible(at.row) && MoveTo(at, echo)) Show(kBlank, echo);
    if (screen_->Visible(cell.row) && MoveTo(cell, echo)) Show(i, echo);
    at = After(at, columns, width);
  }
  if (to == size_) Blank(at, old_end, echo);
}

void LineEditor::Blank(ScreenPosition from, ScreenPosition to, std::string& echo) {
  const std::size_t width = screen_->Width();
  for (ScreenPosition at = from; Before(at, to);) {
    if (at.column >= width) {
      at = {at.row + 1, 0};
      continue;
    }
    if (screen_->Visible(at.row) && MoveTo(at, echo)) Show(kBlank, echo);
    at = {at.row, at.column + 1};
  }
}

std::size_t LineEditor::ColumnsAt(std::size_t index) const {
  return StandsAlone(index) ? 1 : line_[index].columns;
}

// A mark at the start has no base in the line: it must not ride on what stands before the line.
bool LineEditor::StandsAlone(std::size_t index) const { return index == 0 && line_[0].columns == 0; }

void LineEditor::Show(std::size_t index, std::string& echo) {
  if (StandsAlone(index)) {
    echo += ' ';
    screen_->Put(1);
  }
  Show(line_[index], echo);
}

// Writes a character where the terminal's cursor stands.
void LineEditor::Show(const Character& c, std::string& echo) {
  if (c.stand_in) {
    echo += kStandIn;
  } else {
    echo.append(c.bytes.data(), c.length);
  }
  screen_->Put(c.columns);
}

bool LineEditor::MoveTo(ScreenPosition target, std::string& echo) {
  const ScreenPosition now = screen_->Cursor();
  if (target == now) return true;
  // The cursor cannot be put after the last column; the next row's start serves.
  if (target.column >= screen_->Width()) target = {target.row + 1, 0};
  if (now.column >= screen_->Width() && target == ScreenPosition{now.row + 1, 0}) return true;
  if (target == now) return true;
  if (!screen_->Visible(target.row)) return false;
  if (target.row < now.row) {
    echo += "\x1b[" + std::to_string(now.row - target.row) + "A";
    screen_->Up(now.row - target.row);
  }
  // Down with line feeds: they make the row when the line reaches the bottom.
  for (std::size_t row = now.row; row < target.row; ++row) {
    echo += '\n';
    screen_->LineFeed();
  }
  echo += '\r';
  screen_->Return();
  if (target.column > 0) {
    echo += "\x1b[" + std::to_string(target.column) + "C";
    screen_->Right(target.column);
  }
  return true;
}
