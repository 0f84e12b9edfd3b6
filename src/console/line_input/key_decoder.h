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
    kCtrlS,
    kEscape,
    kCtrlY,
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
    kRedraw,  // the screen wants drawing again: a resize or a continue
    kEnded,   // the terminal is gone
  };
  Kind kind = Kind::kEnded;
  Key key;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns the bytes of a terminal's keyboard into keys. Escape sequences and
// mouse reports are consumed whole; what it reads ahead stays for the next key.
class KeyDecoder {
 public:
  // How long to wait after Esc for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 50;
  // How long to wait for the rest of a UTF-8 character: a lead byte alone
  // is no key, and over a slow link its last bytes may come much later.
  static constexpr int kCharacterWaitMs = 500;

  explicit KeyDecoder(ByteSource& source) : source_(source) {}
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
  std::optional<std::uint8_t> put_back_;
};
