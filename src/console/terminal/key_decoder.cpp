/*
 * Decodes a terminal's byte stream into keys, one per ReadKey call. The first byte is awaited
 * without limit and selects the path; the bytes after it are read with short waits, so an
 * incomplete sequence cannot block the program. A byte that turns out to belong to the next key
 * goes into a one-byte slot, which Next empties before it asks the source again.
 */
#include "console/terminal/key_decoder.h"

#include "utf8.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

Key Make(Key::Kind kind) { return Key{kind, {}}; }

Key EditingKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'H': return Make(Key::Kind::kHome);
    case 'F': return Make(Key::Kind::kEnd);
    case 'D': return Make(Key::Kind::kLeft);
    case 'C': return Make(Key::Kind::kRight);
    default: return Make(Key::Kind::kIgnored);
  }
}

}  // namespace

ByteRead KeyDecoder::Next(WaitMs wait) {
  // One slot is enough: PutBack is only called with the byte just read, when the slot is already
  // empty, and the key ends there.
  if (put_back_) {
    const std::uint8_t byte = *put_back_;
    put_back_.reset();
    return ByteRead::Of(byte);
  }
  return source_.NextByte(wait);
}

Key KeyDecoder::ReadKey() {
  const ByteRead read = Next(kForever);
  if (read.outcome == ByteRead::Outcome::kResized) return Make(Key::Kind::kResized);
  if (!read.Got()) return Make(Key::Kind::kFailed);
  switch (read.byte) {
    case '\r': {
      // CR LF as one Enter, when the LF is already there.
      const ByteRead after = Next(0);
      if (after.Got() && after.byte != '\n') PutBack(after.byte);
      return Make(Key::Kind::kEnter);
    }
    case '\n': return Make(Key::Kind::kEnter);
    case 0x7F:
    case 0x08: return Make(Key::Kind::kBackspace);
    case 0x13: return Make(Key::Kind::kCtrlS);
    case 0x19: return Make(Key::Kind::kCtrlY);
    case 0x1A: return Make(Key::Kind::kIgnored);  // Ctrl+Z
    case kEsc: return AfterEscape();
    default: return Character(read.byte);
  }
}

Key KeyDecoder::AfterEscape() {
  // A lone Esc key and an escape sequence start with the same byte; only the short wait tells them
  // apart.
  const ByteRead read = Next(kEscapeWaitMs);
  if (read.Got() && read.byte == '[') return ControlSequence();
  if (read.Got() && read.byte == 'O') return SingleShift();
  if (read.Got()) PutBack(read.byte);
  return Make(Key::Kind::kEscape);
}

// ESC [ parameters intermediates final; only the plain forms of the editing
// keys mean anything, every other sequence is dropped whole.
Key KeyDecoder::ControlSequence() {
  std::string body;
  for (;;) {
    const ByteRead read = Next(kEscapeWaitMs);
    if (!read.Got()) return Make(Key::Kind::kIgnored);
    const std::uint8_t byte = read.byte;
    if (byte == '[' && body.empty()) {  // the Linux console's ESC [ [ A to E
      // The letter after the second bracket is consumed here, or it would appear as typed text.
      Next(kEscapeWaitMs);
      return Make(Key::Kind::kIgnored);
    }
    if (byte == 'M' && body.empty()) return MouseReport();
    if (byte >= 0x20 && byte <= 0x3F) {
      // Bytes past 32 are still consumed but not stored, so an overlong sequence neither grows the
      // string nor spills into the line.
      if (body.size() < 32) body += static_cast<char>(byte);
      continue;
    }
    // For example, an Esc that interrupts a sequence is put back and starts the next key.
    if (byte < 0x40 || byte > 0x7E) {  // not part of a sequence: a key of its own
      PutBack(byte);
      return Make(Key::Kind::kIgnored);
    }
    // Only a sequence without parameters reaches EditingKey: ESC [ D is Left, while ESC [ 1 ; 5 D
    // leaves "1;5" in body and is ignored.
    if (body.empty()) return EditingKey(byte);
    if (byte == '~' && (body == "1" || body == "7")) return Make(Key::Kind::kHome);
    if (byte == '~' && (body == "4" || body == "8")) return Make(Key::Kind::kEnd);
    return Make(Key::Kind::kIgnored);
  }
}

// ESC [ M is followed by three raw bytes: the button and the position.
Key KeyDecoder::MouseReport() {
  for (int i = 0; i < 3; ++i) {
    if (!Next(kEscapeWaitMs).Got()) break;
  }
  return Make(Key::Kind::kIgnored);
}

Key KeyDecoder::SingleShift() {
  const ByteRead read = Next(kEscapeWaitMs);
  return read.Got() ? EditingKey(read.byte) : Make(Key::Kind::kIgnored);
}

// A character cut short by a timeout or a foreign byte is still returned with the bytes it has:
// 0xC3 followed by 'a' gives a one-byte key, then 'a' as the next key.
Key KeyDecoder::Character(std::uint8_t first) {
  Key key{Key::Kind::kCharacter, std::string(1, static_cast<char>(first))};
  const int count = ContinuationCount(first);
  for (int i = 0; i < count; ++i) {
    const ByteRead read = Next(kCharacterWaitMs);
    if (!read.Got()) break;
    if (!IsContinuationByte(read.byte)) {
      PutBack(read.byte);
      break;
    }
    key.text += static_cast<char>(read.byte);
  }
  return key;
}
