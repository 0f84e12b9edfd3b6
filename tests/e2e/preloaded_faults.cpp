// Faults that the real system will not give on demand, put into the real
// program from outside: this library is loaded before the C library
// (LD_PRELOAD) and stands in for three of its calls. The program itself has
// no hook for them. Each fault is asked for through the environment:
//   FAIL_TCSETATTR=N   the N-th tcsetattr fails with EIO, once
//   FAIL_TCSETATTR=N+  every tcsetattr from the N-th on fails with EIO
//   FAIL_POLL=1        every poll fails with ENOMEM, as under memory
//                      pressure (ppoll, the wait without limit, works)
//   OVERFLOW_STACK_ON_READ=1  the first read that gets bytes overflows the
//                             stack, as a runaway recursion would
#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using TcsetattrCall = int (*)(int, int, const termios*);
using ReadCall = ssize_t (*)(int, void*, size_t);
using PollCall = int (*)(pollfd*, nfds_t, int);

// Found before main, since the program calls these in signal handlers too.
TcsetattrCall g_tcsetattr = nullptr;
ReadCall g_read = nullptr;
PollCall g_poll = nullptr;
long g_fail_from = 0;  // 0: no tcsetattr fails
bool g_fail_on = false;
bool g_overflow = false;
bool g_fail_poll = false;
std::atomic<long> g_tcsetattr_calls{0};
volatile bool g_never = false;

[[gnu::constructor]] void FindTheRealCalls() {
  g_tcsetattr = reinterpret_cast<TcsetattrCall>(dlsym(RTLD_NEXT, "tcsetattr"));
  g_read = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
  g_poll = reinterpret_cast<PollCall>(dlsym(RTLD_NEXT, "poll"));
  if (const char* fail = std::getenv("FAIL_TCSETATTR")) {
    char* end = nullptr;
    g_fail_from = std::strtol(fail, &end, 10);
    g_fail_on = *end == '+';
  }
  g_overflow = std::getenv("OVERFLOW_STACK_ON_READ") != nullptr;
  g_fail_poll = std::getenv("FAIL_POLL") != nullptr;
}

[[gnu::noinline]] int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (g_never) return frame[0];
  return Deeper(depth + 1) + frame[0];
}

}  // namespace

extern "C" int tcsetattr(int fd, int when, const termios* modes) {
  const long call = ++g_tcsetattr_calls;
  if (g_fail_from > 0 && (call == g_fail_from || (g_fail_on && call > g_fail_from))) {
    errno = EIO;
    return -1;
  }
  return g_tcsetattr(fd, when, modes);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  const ssize_t got = g_read(fd, buffer, count);
  if (got > 0 && g_overflow) Deeper(0);
  return got;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (g_fail_poll) {
    errno = ENOMEM;
    return -1;
  }
  return g_poll(fds, count, timeout_ms);
}
