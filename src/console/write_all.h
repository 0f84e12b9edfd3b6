#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/handled_signals.h"

/// Writes all of `bytes` to `fd`, as many calls as that takes; a signal that
/// interrupts a call is no failure, unless the terminal has hung up: then a
/// write that waits (for the reader of a full FIFO) ends with the program.
/// False when a write stores nothing or fails. `write` is the call to use,
/// so that a test seam can stand in.
template <typename WriteCall>
bool WriteAll(int fd, std::string_view bytes, WriteCall write) {
  while (!bytes.empty()) {
    const ssize_t stored = write(fd, bytes.data(), bytes.size());
    if (stored < 0 && errno == EINTR && !HungUp()) continue;
    if (stored <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
  return true;
}

inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes, ::write); }
