#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/line_input/byte_source.h"

struct Key {
  enum class Kind {
    kCharacter,  // `text` holds its bytes: one character, UTF-8 or single byte
    kEnter,
    kBackspace,
    kRemoveLastCharacter,  // Ctrl+S, where Backspace does the same
    kEscape,
    kEraseLine,  // Ctrl+Y, where Esc does the same
    kHome,
    kEnd,
    kLeft,
    kRight,
    kIgnored,
  };
  Kind kind = Kind::kIgnored;
  std::string text;

  friend bool operator==(const Key&, const Key&) = default;
};

// What waiting for a key gives: a key, or one of the two things that are
// no key at all.
struct KeyEvent {
  enum class Kind {
    kKey,
    kRedraw,  // the screen wants drawing again: a resize, a continue or Ctrl+L
    kEnded,   // the terminal is gone
  };
  Kind kind = Kind::kEnded;
  Key key;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Ctrl+Z is no key (with the terminal's signals off it stops nothing): the
// line editor ignores it, and so does a dumb terminal's line, so that the
// same keys give the same entries.
constexpr bool IsIgnoredKeyByte(std::uint8_t byte) { return byte == 0x1A; }

// Ctrl+L: no entry holds it; it draws the screen again.
constexpr std::uint8_t kRedrawKeyByte = 0x0C;

// What the numeric keypad's signs send in application mode: ESC O k to o
// for + - . / and j for *, as the DEC keypad did, everywhere but on the
// Linux console (a TERM that starts with linux), which sends ESC O l, S,
// R, Q for + - * /.
enum class KeypadLayout { kDec, kLinuxConsole };

/// Turns the bytes of a terminal's keyboard into keys. Escape sequences,
/// read by the terminals' grammar, mouse reports and Alt with a key are
/// consumed whole, but for the editing keys and the keypad's keys in
/// application mode; what it reads ahead stays for the next key. A
/// character is one in the character set in use (character_set.h).
class KeyDecoder {
 public:
  // How long to wait after Esc for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 50;
  // How long to wait for the rest of a UTF-8 character: a lead byte alone
  // is no key, and over a slow link its last bytes may come much later.
  static constexpr int kCharacterWaitMs = 500;

  explicit KeyDecoder(ByteSource& source, KeypadLayout keypad = KeypadLayout::kDec)
      : source_(source), keypad_(keypad) {}
  KeyEvent NextEvent();

 private:
  Key KeyStartingWith(std::uint8_t first);
  ByteRead Next(WaitMs wait);
  void PutBack(std::uint8_t byte) { put_back_ = byte; }
  Key AfterEscape();
  Key ControlSequence();
  Key SingleShift();
  Key MouseReport();
  Key Character(std::uint8_t first);

  ByteSource& source_;
  KeypadLayout keypad_;
  std::optional<std::uint8_t> put_back_;
};
