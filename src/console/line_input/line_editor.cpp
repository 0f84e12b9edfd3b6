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

void LineEditor::Start(Screen& screen) {
  size_ = 0;
  cursor_ = 0;
  screen_ = &screen;
  start_ = screen.Cursor();
}

void LineEditor::Redraw() {
  start_ = screen_->Cursor();
  Draw(0, size_, Layout(size_));
  PlaceCursor();
}

bool LineEditor::Apply(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCharacter: Type(key.text); break;
    case Key::Kind::kBackspace:
    case Key::Kind::kRemoveLastCharacter: RemoveLast(); break;
    case Key::Kind::kEscape:
    case Key::Kind::kEraseLine: Erase(); break;
    case Key::Kind::kHome: cursor_ = 0; break;
    case Key::Kind::kEnd: cursor_ = size_; break;
    case Key::Kind::kLeft: cursor_ -= cursor_ > 0 ? 1 : 0; break;
    case Key::Kind::kRight: cursor_ += cursor_ < size_ ? 1 : 0; break;
    case Key::Kind::kEnter: Finish(); return true;
    case Key::Kind::kIgnored: break;
  }
  PlaceCursor();
  return false;
}

// At the line's end a cursor waiting after the last column is where typing
// goes on, as on a line typed straight away; on a character it shows there.
void LineEditor::PlaceCursor() {
  if (cursor_ < size_) {
    screen_->ShowCursorOn(Layout(cursor_));
  } else {
    screen_->MoveTo(Layout(cursor_));
  }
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

void LineEditor::Type(const std::string& bytes) {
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
  Draw(from, to, old_end);
  cursor_ = at + 1;
}

void LineEditor::RemoveLast() {
  if (size_ == 0 || cursor_ != size_) return;
  const ScreenPosition old_end = Layout(size_);
  const bool mark = ColumnsAt(size_ - 1) == 0;
  --size_;
  cursor_ = size_;
  // A mark goes by drawing its character again without it.
  Draw(mark && size_ > 0 ? BaseOf(size_ - 1) : size_, size_, old_end);
}

void LineEditor::Erase() {
  const ScreenPosition old_end = Layout(size_);
  size_ = 0;
  cursor_ = 0;
  Draw(0, 0, old_end);
}

// The line end goes after the whole line, wherever the cursor was.
void LineEditor::Finish() {
  screen_->MoveTo(Layout(size_));
  screen_->EndLine(Shown());
}

ScreenPosition LineEditor::Layout(std::size_t index) const {
  const std::size_t width = screen_->Width();
  ScreenPosition at = start_;
  for (std::size_t i = 0; i < index; ++i) at = After(at, ColumnsAt(i), width);
  return at;
}

void LineEditor::Draw(std::size_t from, std::size_t to, ScreenPosition old_end) {
  const std::size_t width = screen_->Width();
  ScreenPosition at = Layout(from);
  for (std::size_t i = from; i < to; ++i) {
    const std::size_t columns = ColumnsAt(i);
    const ScreenPosition cell = CellFor(at, columns, width);
    // A wide character that does not fit leaves the last column blank,
    // which may have scrolled off while the character itself has not.
    if (cell != at && at.column < width && screen_->Visible(at.row) && screen_->MoveTo(at)) Show(kBlank);
    if (screen_->Visible(cell.row) && screen_->MoveTo(cell)) Show(i);
    at = After(at, columns, width);
  }
  if (to == size_) Blank(at, old_end);
}

void LineEditor::Blank(ScreenPosition from, ScreenPosition to) {
  const std::size_t width = screen_->Width();
  for (ScreenPosition at = from; Before(at, to);) {
    if (at.column >= width) {
      at = {at.row + 1, 0};
      continue;
    }
    if (screen_->Visible(at.row) && screen_->MoveTo(at)) Show(kBlank);
    at = {at.row, at.column + 1};
  }
}

std::size_t LineEditor::ColumnsAt(std::size_t index) const {
  return StandsAlone(index) ? 1 : line_[index].columns;
}

// A mark at the start has no base in the line: it must not ride on what stands before the line.
bool LineEditor::StandsAlone(std::size_t index) const { return index == 0 && line_[0].columns == 0; }

void LineEditor::Show(std::size_t index) {
  if (StandsAlone(index)) screen_->Put(" ", 1);
  Show(line_[index]);
}

// Writes a character where the terminal's cursor stands.
void LineEditor::Show(const Character& c) {
  screen_->Put(c.stand_in ? std::string_view(&kStandIn, 1) : std::string_view(c.bytes.data(), c.length),
               c.columns);
}
