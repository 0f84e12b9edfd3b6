#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

/// A sleep for a relative time, as clock_nanosleep's: 0 when it slept it
/// all; EINTR, with the time left in `rest`, when a signal woke it.
using RelativeSleep = int (*)(const timespec* time, timespec* rest);

inline int SleepOnMonotonicClock(const timespec* time, timespec* rest) {
  return clock_nanosleep(CLOCK_MONOTONIC, 0, time, rest);
}

/// A pause of the beep lasts its whole time whatever lands meanwhile (a
/// stop and a continue, a resize): an interrupted sleep goes on for the
/// time it had left. `sleep` is the monotonic clock's, or a test's.
inline void SleepWhole(std::uint16_t milliseconds, RelativeSleep sleep = SleepOnMonotonicClock) {
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (sleep(&rest, &rest) == EINTR) {
  }
}
