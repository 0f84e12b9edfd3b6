// Arbitrary bytes through the key decoder into the line editor, in UTF-8
// or in a single-byte character set: the line
// never passes 254 characters, the echo never carries a raw control byte
// or a broken sequence to the terminal, and the screen model's cursor
// never stands past the width (but for a wide character on one column).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "character_set.h"
#include "console/line_input/key_decoder.h"
#include "console/line_input/line_editor.h"

namespace {

class Bytes final : public ByteSource {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ByteRead NextByte(WaitMs wait) override {
    if (position_ == size_) return wait ? ByteRead::TimedOut() : ByteRead::Ended();
    return ByteRead::Of(data_[position_++]);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Printable ASCII, CR, LF, the cursor movements ESC [ n A and ESC [ n C,
// and whole UTF-8 characters outside the C1 controls, or in a single-byte
// set the bytes outside C1.
void RequireCleanEcho(const std::string& echo) {
  const bool single_byte = CharacterSetInUse() == CharacterSet::kSingleByte;
  for (std::size_t i = 0; i < echo.size();) {
    const auto c = static_cast<unsigned char>(echo[i]);
    if (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
    } else if (c == 0x1B) {
      Require(i + 1 < echo.size() && echo[i + 1] == '[');
      std::size_t j = i + 2;
      while (j < echo.size() && echo[j] >= '0' && echo[j] <= '9') ++j;
      Require(j > i + 2 && j < echo.size() && (echo[j] == 'A' || echo[j] == 'C'));
      i = j + 1;
    } else if (single_byte) {
      Require(c >= 0xA0);
      ++i;
    } else {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      Require(length > 0 && c <= 0xF4 && i + length <= echo.size());
      for (std::size_t k = 1; k < length; ++k)
        Require(IsContinuation(static_cast<unsigned char>(echo[i + k])));
      Require(!(c == 0xC2 && static_cast<unsigned char>(echo[i + 1]) < 0xA0));
      i += length;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int widths[] = {data[0] % 8 + 1, data[0] % 200 + 1, 0};
  const std::size_t start_column = data[1] % 160;
  UseCharacterSet(data[1] & 1 ? CharacterSet::kSingleByte : CharacterSet::kUtf8);
  Bytes bytes(data + 2, size - 2);
  KeyDecoder decoder(bytes);
  Screen screen;
  screen.Resize(static_cast<std::size_t>(widths[data[0] % 3]), ScreenModel::kAnyHeight);
  screen.Write(std::string(start_column, '>'));
  LineEditor editor;
  editor.Start(screen);
  for (int keys = 0;; ++keys) {
    const KeyEvent event = decoder.NextEvent();
    if (event.kind != KeyEvent::Kind::kKey) break;
    const Key& key = event.key;
    screen.Sent();  // the prompt, and the echo checked before
    const auto width = static_cast<std::size_t>(widths[(data[0] + keys) % 3]);
    if (key.kind == Key::Kind::kCharacter &&
        width != screen.Width()) {  // resized now and then, and drawn again
      screen.Resize(width, ScreenModel::kAnyHeight);
      screen.Clear();
      screen.Sent();  // the clear is no echo
      editor.Redraw();
    }
    const bool done = editor.Apply(key);
    const std::string& echo = screen.Pending();
    RequireCleanEcho(echo);
    Require(editor.Size() <= LineEditor::kMaxCharacters);
    Require(editor.Cursor() <= editor.Size());
    Require(screen.Cursor().column <= std::max<std::size_t>(screen.Width(), 2));  // a wide one on 1 column
    Require(editor.Text().size() <= 4 * editor.Size());
    if (done) editor.Start(screen);
  }
  return 0;
}
