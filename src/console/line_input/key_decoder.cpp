/*
 * Reads one byte, picks a decoding path by its value, and reads on with a short wait while the key
 * may have more bytes. Some control bytes map straight to keys, Esc leads into the sequence
 * readers, and the rest become characters. A byte read too far goes into a one-byte slot that the
 * next read empties before it asks the source. Only the first read of an event waits without
 * limit, so redraws and the end are reported there, between keys.
 */
#include "console/line_input/key_decoder.h"

#include "utf8.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

Key PlainKey(Key::Kind kind) { return Key{kind, {}}; }

Key EditingKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'H': return PlainKey(Key::Kind::kHome);
    case 'F': return PlainKey(Key::Kind::kEnd);
    case 'D': return PlainKey(Key::Kind::kLeft);
    case 'C': return PlainKey(Key::Kind::kRight);
    default: return PlainKey(Key::Kind::kIgnored);
  }
}

}  // namespace

ByteRead KeyDecoder::Next(WaitMs wait) {
  // One slot is enough: a byte is put back only after a read that left the slot empty.
  if (put_back_) {
    const std::uint8_t byte = *put_back_;
    put_back_.reset();
    return ByteRead::Of(byte);
  }
  return source_.NextByte(wait);
}

KeyEvent KeyDecoder::NextEvent() {
  const ByteRead read = Next(kForever);
  if (read.outcome == ByteRead::Outcome::kRedraw) return {KeyEvent::Kind::kRedraw, {}};
  if (!read.Got()) return {KeyEvent::Kind::kEnded, {}};
  return {KeyEvent::Kind::kKey, KeyStartingWith(read.byte)};
}

Key KeyDecoder::KeyStartingWith(std::uint8_t first) {
  switch (first) {
    case '\r': {
      // CR LF as one Enter, when the LF is already there.
      const ByteRead after = Next(0);
      // Only a line feed is swallowed. In CR CR the second CR goes back and becomes an Enter of
      // its own.
      if (after.Got() && after.byte != '\n') PutBack(after.byte);
      return PlainKey(Key::Kind::kEnter);
    }
    case '\n': return PlainKey(Key::Kind::kEnter);
    case 0x7F:
    case 0x08: return PlainKey(Key::Kind::kBackspace);
    case 0x13: return PlainKey(Key::Kind::kCtrlS);
    case 0x19: return PlainKey(Key::Kind::kCtrlY);
    case 0x1A: return PlainKey(Key::Kind::kIgnored);  // Ctrl+Z
    case kEsc: return AfterEscape();
    default: return Character(first);
  }
}

Key KeyDecoder::AfterEscape() {
  const ByteRead read = Next(kEscapeWaitMs);
  if (read.Got() && read.byte == '[') return ControlSequence();
  if (read.Got() && read.byte == 'O') return SingleShift();
  if (read.Got()) PutBack(read.byte);
  return PlainKey(Key::Kind::kEscape);
}

// ESC [ parameters intermediates final; only the plain forms of the editing
// keys mean anything, every other sequence is dropped whole.
Key KeyDecoder::ControlSequence() {
  std::string body;
  for (;;) {
    const ByteRead read = Next(kEscapeWaitMs);
    if (!read.Got()) return PlainKey(Key::Kind::kIgnored);
    const std::uint8_t byte = read.byte;
    if (byte == '[' && body.empty()) {  // the Linux console's ESC [ [ A to E
      // The letter must be read here, or ESC [ [ A would leave a typed A behind.
      Next(kEscapeWaitMs);
      return PlainKey(Key::Kind::kIgnored);
    }
    if (byte == 'M' && body.empty()) return MouseReport();
    if (byte >= 0x20 && byte <= 0x3F) {
      // Bytes past 32 are still consumed but not stored, so a long sequence cannot grow the
      // string, and no form compared below is that long.
      if (body.size() < 32) body += static_cast<char>(byte);
      continue;
    }
    if (byte < 0x40 || byte > 0x7E) {  // not part of a sequence: a key of its own
      PutBack(byte);
      return PlainKey(Key::Kind::kIgnored);
    }
    // Any parameter rules out the letter forms: ESC [ C is Right, but ESC [ 1 ; 5 C is ignored.
    if (body.empty()) return EditingKey(byte);
    if (byte == '~' && (body == "1" || body == "7")) return PlainKey(Key::Kind::kHome);
    if (byte == '~' && (body == "4" || body == "8")) return PlainKey(Key::Kind::kEnd);
    return PlainKey(Key::Kind::kIgnored);
  }
}

// ESC [ M is followed by three raw bytes: the button and the position.
Key KeyDecoder::MouseReport() {
  for (int i = 0; i < 3; ++i) {
    if (!Next(kEscapeWaitMs).Got()) break;
  }
  return PlainKey(Key::Kind::kIgnored);
}

Key KeyDecoder::SingleShift() {
  const ByteRead read = Next(kEscapeWaitMs);
  return read.Got() ? EditingKey(read.byte) : PlainKey(Key::Kind::kIgnored);
}

Key KeyDecoder::Character(std::uint8_t first) {
  Key key{Key::Kind::kCharacter, std::string(1, static_cast<char>(first))};
  const int count = ContinuationCount(first);
  for (int i = 0; i < count; ++i) {
    const ByteRead read = Next(kCharacterWaitMs);
    if (!read.Got()) break;
    // A byte that continues nothing starts the next key: C5 followed by x gives two characters.
    if (!IsContinuationByte(read.byte)) {
      PutBack(read.byte);
      break;
    }
    key.text += static_cast<char>(read.byte);
  }
  return key;
}
