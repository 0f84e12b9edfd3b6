/*
 * Runs terminal output through libvterm and reads the resulting screen back as plain text. Bytes
 * go in through Feed, the library updates its cells, and Row turns cells into UTF-8 for Rows and
 * Text. The sizes kept here bound those loops, so they must change together with the emulator's.
 */
#include "support/virtual_screen.h"

#include <vterm.h>

VirtualScreen::VirtualScreen(int rows, int columns) { Open(rows, columns); }

void VirtualScreen::Open(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer; the screens share this table, and the user pointer
  // tells OnBell which one rang.
  static VTermScreenCallbacks callbacks{};
  callbacks.bell = &VirtualScreen::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VirtualScreen::~VirtualScreen() { vterm_free(vt_); }

int VirtualScreen::OnBell(void* user) {
  ++static_cast<VirtualScreen*>(user)->bells_;
  return 1;
}

void VirtualScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualScreen::Resize(int rows, int columns, Wrap wrap) {
  if (wrap == Wrap::kRewrap) {
    // As a terminal that rewraps: each old row's text laid out again at the new width.
    const std::vector<std::string> old_rows = Rows();
    // The old text must be read before this frees the screen. Text of eight letters fed at width 4
    // fills two rows; colours and the old cursor position are lost, while the bell count stays.
    vterm_free(vt_);
    Open(rows, columns);
    for (std::size_t i = 0; i < old_rows.size(); ++i) Feed((i ? "\r\n" : "") + old_rows[i]);
    return;
  }
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

namespace {

void AppendUtf8(std::string& text, uint32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string VirtualScreen::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    if (cell.width == 0) continue;
    // A blank cell still yields a space, so later text keeps its column.
    if (cell.chars[0] == 0) text += ' ';
    // A cell holds its character and the combining marks on it.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(text, cell.chars[i]);
    // A wide character covers two columns, and the second cell holds no character of its own.
    if (cell.width == 2) ++column;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> VirtualScreen::Rows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(Row(row));
  return rows;
}

std::string VirtualScreen::Text() const {
  std::vector<std::string> rows = Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  // Empty rows between texts stay: "a", "", "b", "" gives "a\n\nb".
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? "\n" : "") + rows[i];
  return text;
}

int VirtualScreen::CursorRow() const {
  VTermPos pos{};
  // Positions count from zero, as Row's argument does.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VirtualScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}
