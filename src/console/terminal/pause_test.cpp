#include "console/terminal/pause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// A sleep that a signal wakes with `lefts[n]` milliseconds left at its
// n-th call, while there are such, and that sleeps the whole time after.
struct Interruptions {
  static inline std::vector<long> lefts;
  static inline std::vector<long> asked;  // the milliseconds each call was asked to sleep

  static int Sleep(const timespec* time, timespec* rest) {
    asked.push_back(time->tv_sec * 1000 + time->tv_nsec / 1000000);
    if (asked.size() > lefts.size()) return 0;
    const long left = lefts[asked.size() - 1];
    *rest = {left / 1000, left % 1000 * 1000000L};
    return EINTR;
  }
};

}  // namespace

// A stop and a continue inside a pause of the beep (or a resize) wake its
// sleep: the rest of the pause is slept, no more, no less.
TEST(Pause, AnInterruptedPauseSleepsTheTimeItHadLeft) {
  struct Case {
    const char* what;
    std::uint16_t milliseconds;
    std::vector<long> lefts;
    std::vector<long> asked;
  };
  const Case cases[] = {
      {"a tone's pause not interrupted", 200, {}, {200}},
      {"a tone's pause, a stop and a continue in it", 200, {150}, {200, 150}},
      {"the gap, interrupted twice", 100, {80, 5}, {100, 80, 5}},
      {"over a second, interrupted", 1500, {1250}, {1500, 1250}},
  };
  for (const Case& c : cases) {
    Interruptions::lefts = c.lefts;
    Interruptions::asked.clear();
    SleepWhole(c.milliseconds, Interruptions::Sleep);
    EXPECT_EQ(Interruptions::asked, c.asked) << c.what;
  }
}
