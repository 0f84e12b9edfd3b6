#pragma once

#include <string>

// Where the key decoder takes its bytes from.
class ByteSource {
 public:
  static constexpr int kTimedOut = -1;
  static constexpr int kFailed = -2;  // the terminal is gone

  virtual ~ByteSource() = default;
  // The next byte (0 to 255); waits at most `timeout_ms` when it is not
  // negative, without limit when it is.
  virtual int NextByte(int timeout_ms) = 0;
};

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
    kFailed,  // no key: the terminal could not be read
  };
  Kind kind = Kind::kIgnored;
  std::string text;

  friend bool operator==(const Key&, const Key&) = default;
};

// Turns the bytes of a terminal's keyboard into keys. Escape sequences are
// consumed whole; what it reads ahead stays for the next key.
class KeyDecoder {
 public:
  // How long to wait after Esc for the rest of a sequence.
  static constexpr int kEscapeWaitMs = 50;

  explicit KeyDecoder(ByteSource& source) : source_(source) {}
  Key ReadKey();

 private:
  int Next(int timeout_ms);
  void PutBack(int byte) { put_back_ = byte; }
  Key AfterEscape();
  Key ControlSequence();
  Key SingleShift();
  Key Character(int first);

  ByteSource& source_;
  int put_back_ = -1;
};
