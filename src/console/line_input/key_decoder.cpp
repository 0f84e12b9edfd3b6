#include "console/line_input/key_decoder.h"

#include <optional>
#include <string_view>

#include "character_set.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

constexpr bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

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

// The bytes of a sequence by the terminals' grammar: parameters, then
// intermediates, then one final byte.
constexpr bool IsParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool IsIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The numeric keypad in application mode sends ESC O and a letter for each
// key; it types what is printed on the key (the DEC assignment: j to y are
// * + , - . / and the digits, X is =), and its Enter is Enter.
// The Linux console sends its keypad's + as ESC O l, the DEC keypad's
// comma, and its - * / as ESC O S, R, Q, the DEC keypad's PF4 to PF2: its
// function keys send other sequences.
std::optional<Key> LinuxConsoleSign(std::uint8_t final_byte) {
  static constexpr std::string_view kFinals = "lSRQ";
  static constexpr std::string_view kSigns = "+-*/";
  const std::size_t sign = kFinals.find(static_cast<char>(final_byte));
  if (sign == std::string_view::npos) return std::nullopt;
  return Key{Key::Kind::kCharacter, std::string(1, kSigns[sign])};
}

Key KeypadKey(std::uint8_t final_byte, KeypadLayout layout) {
  if (layout == KeypadLayout::kLinuxConsole) {
    if (const std::optional<Key> sign = LinuxConsoleSign(final_byte)) return *sign;
  }
  if (final_byte == 'M') return PlainKey(Key::Kind::kEnter);
  if (final_byte == 'X') return Key{Key::Kind::kCharacter, "="};
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr char kPrinted[] = "*+,-./0123456789";
    return Key{Key::Kind::kCharacter, std::string(1, kPrinted[final_byte - 'j'])};
  }
  return EditingKey(final_byte);
}

// rxvt ends the shifted forms of its ~ keys in `$` (ESC [ 7 $ is Shift+Home),
// where the grammar has an intermediate byte: after plain number
// parameters it is the end. Its ^ and @ forms end in a final byte anyway.
bool EndsAnRxvtShiftedKey(std::uint8_t byte, const std::string& parameters) {
  return byte == '$' && !parameters.empty() &&
         parameters.find_first_not_of("0123456789") == std::string::npos;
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
  if (read.kind == ByteRead::Kind::kRedraw) return {KeyEvent::Kind::kRedraw, {}};
  if (!read.HasByte()) return {KeyEvent::Kind::kEnded, {}};
  if (read.byte == kRedrawKeyByte) return {KeyEvent::Kind::kRedraw, {}};
  return {KeyEvent::Kind::kKey, KeyStartingWith(read.byte)};
}

Key KeyDecoder::KeyStartingWith(std::uint8_t first) {
  if (IsIgnoredKeyByte(first)) return PlainKey(Key::Kind::kIgnored);
  switch (first) {
    case '\r': {
      // CR LF as one Enter, when the LF is already there.
      const ByteRead after = Next(0);
      if (after.HasByte() && after.byte != '\n') PutBack(after.byte);
      return PlainKey(Key::Kind::kEnter);
    }
    case '\n': return PlainKey(Key::Kind::kEnter);
    case 0x7F:
    case 0x08: return PlainKey(Key::Kind::kBackspace);
    case 0x13: return PlainKey(Key::Kind::kRemoveLastCharacter);
    case 0x19: return PlainKey(Key::Kind::kEraseLine);
    case kEsc: return AfterEscape();
    default: return Character(first);
  }
}

// Esc with a character right after it is Alt with that character, which
// terminals send as one write: an extended key, ignored whole. Esc before a
// control byte (Enter, Backspace, Esc) is Esc, and then that key.
Key KeyDecoder::AfterEscape() {
  const ByteRead read = Next(kEscapeWaitMs);
  if (!read.HasByte()) return PlainKey(Key::Kind::kEscape);
  if (read.byte == '[') return ControlSequence();
  if (read.byte == 'O') return SingleShift();
  if (IsControlByte(read.byte)) {
    PutBack(read.byte);
    return PlainKey(Key::Kind::kEscape);
  }
  Character(read.byte);
  return PlainKey(Key::Kind::kIgnored);
}

// ESC [ parameters intermediates final; only the plain forms of the editing
// keys mean anything, every other sequence is dropped whole, modified keys
// (Shift+Home, Ctrl+Left) among them.
Key KeyDecoder::ControlSequence() {
  std::string parameters;
  bool intermediates = false;
  for (;;) {
    const ByteRead read = Next(kEscapeWaitMs);
    if (!read.HasByte()) return PlainKey(Key::Kind::kIgnored);
    const std::uint8_t byte = read.byte;
    const bool first = parameters.empty() && !intermediates;
    if (byte == '[' && first) {  // the Linux console's ESC [ [ A to E
      Next(kEscapeWaitMs);
      return PlainKey(Key::Kind::kIgnored);
    }
    if (byte == 'M' && first) return MouseReport();
    if (!intermediates && EndsAnRxvtShiftedKey(byte, parameters)) return PlainKey(Key::Kind::kIgnored);
    if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
      intermediates = intermediates || IsIntermediateByte(byte);
      if (!intermediates && parameters.size() < 32) parameters += static_cast<char>(byte);
      continue;
    }
    if (!IsFinalByte(byte)) {  // not part of a sequence: a key of its own
      PutBack(byte);
      return PlainKey(Key::Kind::kIgnored);
    }
    if (intermediates) return PlainKey(Key::Kind::kIgnored);
    if (parameters.empty()) return EditingKey(byte);
    if (byte == '~' && (parameters == "1" || parameters == "7")) return PlainKey(Key::Kind::kHome);
    if (byte == '~' && (parameters == "4" || parameters == "8")) return PlainKey(Key::Kind::kEnd);
    return PlainKey(Key::Kind::kIgnored);
  }
}

// ESC [ M is followed by three raw bytes: the button and the position.
Key KeyDecoder::MouseReport() {
  for (int i = 0; i < 3; ++i) {
    if (!Next(kEscapeWaitMs).HasByte()) break;
  }
  return PlainKey(Key::Kind::kIgnored);
}

// ESC O, parameters, one final byte: the keypad's keys and the editing
// keys without a modifier; with parameters (ESC O 2 P, Shift+F1) it is
// dropped whole.
Key KeyDecoder::SingleShift() {
  bool parameters = false;
  for (;;) {
    const ByteRead read = Next(kEscapeWaitMs);
    if (!read.HasByte()) return PlainKey(Key::Kind::kIgnored);
    if (IsParameterByte(read.byte)) {
      parameters = true;
      continue;
    }
    if (!IsFinalByte(read.byte)) {  // not part of a sequence: a key of its own
      PutBack(read.byte);
      return PlainKey(Key::Kind::kIgnored);
    }
    return parameters ? PlainKey(Key::Kind::kIgnored) : KeypadKey(read.byte, keypad_);
  }
}

Key KeyDecoder::Character(std::uint8_t first) {
  Key key{Key::Kind::kCharacter, std::string(1, static_cast<char>(first))};
  const int count = ContinuationsAfter(first);
  for (int i = 0; i < count; ++i) {
    const ByteRead read = Next(kCharacterWaitMs);
    if (!read.HasByte()) break;
    if (!IsContinuationByte(read.byte)) {
      PutBack(read.byte);
      break;
    }
    key.text += static_cast<char>(read.byte);
  }
  return key;
}
