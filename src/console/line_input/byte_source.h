#pragma once

#include <cstdint>
#include <optional>

/// Where the key decoder takes its bytes from, one at a time within a
/// wait: abstract, so that the decoder is tested with scripted bytes and
/// timing; the real one is TerminalBytes.

// How long a read may wait for a byte: a number of milliseconds, or forever.
using WaitMs = std::optional<int>;
inline constexpr WaitMs kForever = std::nullopt;

// What a read of one byte gives.
struct ByteRead {
  enum class Kind {
    kByte,
    kTimedOut,
    kRedraw,  // the terminal changed its size, or the program went on after a stop
    kEnded,   // the terminal is gone
  };
  Kind kind = Kind::kEnded;
  std::uint8_t byte = 0;

  static ByteRead Of(std::uint8_t byte) { return {Kind::kByte, byte}; }
  static ByteRead TimedOut() { return {Kind::kTimedOut, 0}; }
  static ByteRead Ended() { return {Kind::kEnded, 0}; }
  bool HasByte() const { return kind == Kind::kByte; }
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // A wait without limit may also end with a redraw.
  virtual ByteRead NextByte(WaitMs wait) = 0;
};
