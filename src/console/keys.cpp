/*
 * Decodes terminal bytes into keys, one per ReadKey call. The first byte picks the path: control
 * bytes map directly, Esc leads into the sequence readers, and the rest start a character. Every
 * path reads through Next, which serves a byte put back earlier before it asks the source.
 */
#include "console/keys.h"

#include "console/utf8.h"

namespace {

constexpr int kEsc = 0x1B;

Key Make(Key::Kind kind) { return Key{kind, {}}; }

}  // namespace

int KeyDecoder::Next(int timeout_ms) {
  // One slot is enough, as each PutBack follows a Next that emptied it. Zero is a valid byte, so
  // -1 means empty.
  if (put_back_ >= 0) {
    const int byte = put_back_;
    put_back_ = -1;
    return byte;
  }
  return source_.NextByte(timeout_ms);
}

Key KeyDecoder::ReadKey() {
  const int byte = Next(-1);
  if (byte < 0) return Make(Key::Kind::kFailed);
  switch (byte) {
    case '\r': {
      // CR LF as one Enter, when the LF is already there.
      const int after = Next(0);
      if (after >= 0 && after != '\n') PutBack(after);
      return Make(Key::Kind::kEnter);
    }
    case '\n': return Make(Key::Kind::kEnter);
    case 0x7F:
    case 0x08: return Make(Key::Kind::kBackspace);
    case 0x13: return Make(Key::Kind::kCtrlS);
    case 0x19: return Make(Key::Kind::kCtrlY);
    case 0x1A: return Make(Key::Kind::kIgnored);  // Ctrl+Z
    case kEsc: return AfterEscape();
    default: return Character(byte);
  }
}

Key KeyDecoder::AfterEscape() {
  // Silence for 50 ms or an unrelated byte makes this the Esc key itself: ESC x gives kEscape,
  // then x.
  const int byte = Next(kEscapeWaitMs);
  if (byte == '[') return ControlSequence();
  if (byte == 'O') return SingleShift();
  if (byte >= 0) PutBack(byte);
  return Make(Key::Kind::kEscape);
}

// ESC [ parameters intermediates final; only the plain forms of the editing
// keys mean anything, every other sequence is dropped whole.
Key KeyDecoder::ControlSequence() {
  std::string body;
  for (;;) {
    const int byte = Next(kEscapeWaitMs);
    if (byte < 0) return Make(Key::Kind::kIgnored);
    if (byte == '[' && body.empty()) {  // the Linux console's ESC [ [ A to E
      // Eats the letter, which would otherwise come out as typed text.
      Next(kEscapeWaitMs);
      return Make(Key::Kind::kIgnored);
    }
    if (byte >= 0x20 && byte <= 0x3F) {
      // Longer bodies are still consumed but no longer stored, which bounds the string; they match
      // no key below.
      if (body.size() < 32) body += static_cast<char>(byte);
      continue;
    }
    if (byte < 0x40 || byte > 0x7E) {  // not part of a sequence: a key of its own
      // ESC [ 1 CR drops the broken sequence, then the CR reads as Enter.
      PutBack(byte);
      return Make(Key::Kind::kIgnored);
    }
    if (body.empty()) {
      switch (byte) {
        case 'H': return Make(Key::Kind::kHome);
        case 'F': return Make(Key::Kind::kEnd);
        case 'D': return Make(Key::Kind::kLeft);
        case 'C': return Make(Key::Kind::kRight);
        default: return Make(Key::Kind::kIgnored);
      }
    }
    // ESC [ 1 ~ arrives here with body "1"; ESC [ 1 ; 5 H has body "1;5" and is ignored.
    if (byte == '~' && (body == "1" || body == "7")) return Make(Key::Kind::kHome);
    if (byte == '~' && (body == "4" || body == "8")) return Make(Key::Kind::kEnd);
    return Make(Key::Kind::kIgnored);
  }
}

Key KeyDecoder::SingleShift() {
  switch (Next(kEscapeWaitMs)) {
    case 'H': return Make(Key::Kind::kHome);
    case 'F': return Make(Key::Kind::kEnd);
    case 'D': return Make(Key::Kind::kLeft);
    case 'C': return Make(Key::Kind::kRight);
    default: return Make(Key::Kind::kIgnored);
  }
}

Key KeyDecoder::Character(int first) {
  Key key{Key::Kind::kCharacter, std::string(1, static_cast<char>(first))};
  const int count = ContinuationCount(static_cast<unsigned char>(first));
  for (int i = 0; i < count; ++i) {
    const int byte = Next(kEscapeWaitMs);
    // A character cut short is returned with the bytes read so far.
    if (byte < 0) break;
    if (!IsContinuationByte(static_cast<unsigned char>(byte))) {
      PutBack(byte);
      break;
    }
    key.text += static_cast<char>(byte);
  }
  return key;
}
