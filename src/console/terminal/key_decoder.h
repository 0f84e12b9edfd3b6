#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How long a read may wait for a byte: a number of milliseconds, or forever.
using WaitMs = std::optional<int>;
inline constexpr WaitMs kForever = std::nullopt;

// What a read of one byte gives.
struct ByteRead {
  enum class Outcome { kByte, kTimedOut, kResized, kFailed /* the terminal is gone */ };
  Outcome outcome = Outcome::kFailed;
  std::uint8_t byte = 0;

  static ByteRead Of(std::uint8_t byte) { return {Outcome::kByte, byte}; }
  static ByteRead TimedOut() { return {Outcome::kTimedOut, 0}; }
  static ByteRead Resized() { return {Outcome::kResized, 0}; }
  static ByteRead Failed() { return {Outcome::kFailed, 0}; }
  bool Got() const { return outcome == Outcome::kByte; }
};

// Where the key decoder takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // A wait without limit also ends when the terminal changes its size.
  virtual ByteRead NextByte(WaitMs wait) = 0;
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
    kResized,  // no key: the terminal changed its size while the program waited
    kFailed,   // no key: the terminal could not be read
  };
  Kind kind = Kind::kIgnored;
  std::string text;

  friend bool operator==(const Key&, const Key&) = default;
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
  Key ReadKey();

 private:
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
