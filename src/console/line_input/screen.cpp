#include "console/line_input/screen.h"

namespace {

// One screen's writes are far less; a text beyond this loses its oldest
// lines, which have scrolled off any screen by then.
constexpr std::size_t kKeptLimit = 64 * 1024;

// Room for the menu, the start's screen, so that the start grows no string:
// more room would only touch more of the heap, growing would reach the C++
// runtime's string code, in pages the start touches nothing else of.
constexpr std::size_t kFirstScreenRoom = 1024;

}  // namespace

Screen::Screen(bool dumb) : dumb_(dumb) {
  output_.reserve(kFirstScreenRoom);
  kept_.reserve(kFirstScreenRoom);
}

void Screen::Write(std::string_view text) {
  output_ += text;
  model_.Write(text);
  KeepForRedraw(text);
}

void Screen::WriteLineEnd() {
  output_ += line_end_;
  model_.Return();
  model_.LineFeed();
  KeepForRedraw("\r\n");
}

void Screen::Clear() {
  output_ += dumb_ ? line_end_ : kClearSequence;
  kept_.clear();
  model_.Clear();
}

void Screen::Redraw() {
  output_ += kClearSequence;
  output_ += kept_;
  model_.Clear();
  model_.Write(kept_);
}

void Screen::Put(std::string_view bytes, std::size_t columns) {
  output_ += bytes;
  model_.Put(columns);
}

// The cursor cannot be put after the last column; the next row's start serves.
ScreenPosition Screen::Settable(ScreenPosition target) const {
  return target.column >= model_.Width() ? ScreenPosition{target.row + 1, 0} : target;
}

bool Screen::WaitsToWrapInto(ScreenPosition target) const {
  const ScreenPosition now = model_.Cursor();
  return now.column >= model_.Width() && target == ScreenPosition{now.row + 1, 0};
}

void Screen::ShowCursorOn(ScreenPosition cell) {
  cell = Settable(cell);
  if (!WaitsToWrapInto(cell) || !model_.Visible(cell.row)) {
    MoveTo(cell);
    return;
  }
  output_ += "\r\n";
  model_.Return();
  model_.LineFeed();
}

bool Screen::MoveTo(ScreenPosition target) {
  const ScreenPosition now = model_.Cursor();
  if (target == now) return true;
  target = Settable(target);
  if (target == now || WaitsToWrapInto(target)) return true;
  if (!model_.Visible(target.row)) return false;
  if (target.row < now.row) {
    output_ += "\x1b[" + std::to_string(now.row - target.row) + "A";
    model_.Up(now.row - target.row);
  }
  // Down with line feeds: they make the row when the line reaches the bottom.
  for (std::size_t row = now.row; row < target.row; ++row) {
    output_ += '\n';
    model_.LineFeed();
  }
  output_ += '\r';
  model_.Return();
  if (target.column > 0) {
    output_ += "\x1b[" + std::to_string(target.column) + "C";
    model_.Right(target.column);
  }
  return true;
}

void Screen::EndLine(std::string_view shown) {
  output_ += "\r\n";
  model_.Return();
  model_.LineFeed();
  KeepForRedraw(std::string(shown) + "\r\n");
}

void Screen::KeepForRedraw(std::string_view text) {
  kept_ += text;
  if (kept_.size() <= kKeptLimit) return;
  const std::size_t line_end = kept_.find('\n', kept_.size() - kKeptLimit / 2);
  kept_.erase(0, line_end == std::string::npos ? kept_.size() : line_end + 1);
}
