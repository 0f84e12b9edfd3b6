/*
 * Measures characters and follows where they leave the cursor. DisplayWidth decodes one character
 * strictly before asking the C library for its columns; ScreenModel::Write cuts text into
 * characters and hands each width to Put, which wraps through After and CellFor. Moves that can go
 * down a row end in ScrollToCursor, which raises the top row and leaves the cursor's row number
 * alone.
 */
#include "console/line_input/screen_layout.h"

#include <locale.h>

#include <cwchar>

#include "character_set.h"
#include "utf8.h"

namespace {

// A whole UTF-8 sequence outside the C1 controls, surrogates and overlong
// forms, decoded; -1 for anything else.
long CodePoint(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead < 0x80 ? lead : -1;
  const int continuations = ContinuationCount(lead);
  if (continuations == 0 || bytes.size() != static_cast<std::size_t>(continuations) + 1) return -1;
  // The mask keeps the lead byte's value bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  long value = lead & (0x3F >> continuations);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!IsContinuationByte(byte)) return -1;
    value = (value << 6) | (byte & 0x3F);
  }
  static constexpr long kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms: E0 82 A0 decodes to 0xA0, below the 0x800 that three bytes start at.
  if (value < kSmallest[continuations] || value > 0x10FFFF) return -1;
  if (value >= 0xD800 && value <= 0xDFFF) return -1;
  return value;
}

// The C library's widths under UTF-8, whatever locale the program runs in.
int LibraryWidth(long code_point) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return code_point < 0x7F ? 1 : -1;
  // Switches this thread only; without the restore below, its later locale calls would run under
  // UTF-8.
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return width;
}

// C0, DEL and C1; -1, no character at all, too.
bool IsControl(long code_point) {
  return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0);
}

}  // namespace

int DisplayWidth(std::string_view character) {
  if (character.empty()) return -1;
  // A terminal of a single-byte character set takes C1 for controls too.
  if (CharacterSetInUse() == CharacterSet::kSingleByte)
    return character.size() == 1 && !IsControl(static_cast<unsigned char>(character[0])) ? 1 : -1;
  const long code_point = CodePoint(character);
  if (IsControl(code_point)) return -1;
  if (code_point < 0x7F) return 1;
  return LibraryWidth(code_point);
}

ScreenPosition CellFor(ScreenPosition at, std::size_t columns, std::size_t width) {
  // At column 9 of 10, two columns go to the next row. A combining mark stays put even after the
  // last column.
  if (columns > 0 && at.column + columns > width) return {at.row + 1, 0};
  return at;
}

ScreenPosition After(ScreenPosition at, std::size_t columns, std::size_t width) {
  const ScreenPosition cell = CellFor(at, columns, width);
  return {cell.row, cell.column + columns};
}

void ScreenModel::Resize(std::size_t width, std::size_t height) {
  width_ = width > 0 ? width : 80;
  height_ = height;
  // A lower height may push the cursor's row off the bottom; a greater one brings no scrolled rows
  // back.
  ScrollToCursor();
}

void ScreenModel::Put(std::size_t columns) {
  cursor_ = After(cursor_, columns, width_);
  ScrollToCursor();
}

void ScreenModel::LineFeed() {
  cursor_.row += 1;
  ScrollToCursor();
}

void ScreenModel::ScrollToCursor() {
  // With height 3 and the cursor on row 4, the top becomes 2.
  if (height_ != kAnyHeight && cursor_.row >= top_ + height_) top_ = cursor_.row + 1 - height_;
}

void ScreenModel::Write(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == '\a') {
      if (c == '\r') Return();
      if (c == '\n') LineFeed();
      ++i;
      continue;
    }
    // Bytes from 0x80 up fail this test whether char is signed or not.
    const bool plain = c >= 0x20 && c < 0x7F;  // most of every screen
    const std::size_t length = plain ? 1 : CharacterEnd(text, i) - i;
    const int shown = plain ? 1 : DisplayWidth(text.substr(i, length));
    // What cannot be shown still counts as one column.
    Put(shown < 0 ? 1 : static_cast<std::size_t>(shown));
    i += length;
  }
}
