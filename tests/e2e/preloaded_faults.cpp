// Faults that the real system will not give on demand, put into the real
// program from outside: this library is loaded before the C library
// (LD_PRELOAD) and stands in for three of its calls. The program itself has
// no hook for them. Each fault is asked for through the environment:
//   FAIL_TCSETATTR=N   the N-th tcsetattr fails with EIO, once
//   FAIL_TCSETATTR=N+  every tcsetattr from the N-th on fails with EIO
//   OVERFLOW_STACK_ON_READ=1  the first read that gets bytes overflows the
//                             stack, as a runaway recursion would
//   FAIL_TERMINAL_WRITE=N:HOW  the N-th write to a terminal, once: EINTR or
//                              EIO (fails with it), short (stores half of
//                              the bytes), nothing (stores no byte)
//   COUNT_TERMINAL_WRITES=1   after every write to a terminal, a line
//                             "terminal write" on standard output
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using TcsetattrCall = int (*)(int, int, const termios*);
using ReadCall = ssize_t (*)(int, void*, size_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);

// Found before main, since the program calls these in signal handlers too.
TcsetattrCall g_tcsetattr = nullptr;
ReadCall g_read = nullptr;
WriteCall g_write = nullptr;
long g_fail_from = 0;  // 0: no tcsetattr fails
bool g_fail_on = false;
bool g_overflow = false;
std::atomic<long> g_tcsetattr_calls{0};
enum class WriteFault { kNone, kInterrupted, kFailed, kShort, kNothing };
long g_failing_write = 0;  // 0: no terminal write fails
WriteFault g_write_fault = WriteFault::kNone;
bool g_count_writes = false;
std::atomic<long> g_terminal_writes{0};
volatile bool g_never = false;

WriteFault WriteFaultNamed(const char* name) {
  const struct {
    const char* name;
    WriteFault fault;
  } faults[] = {{"EINTR", WriteFault::kInterrupted},
                {"EIO", WriteFault::kFailed},
                {"short", WriteFault::kShort},
                {"nothing", WriteFault::kNothing}};
  for (const auto& fault : faults) {
    if (std::strcmp(name, fault.name) == 0) return fault.fault;
  }
  return WriteFault::kNone;
}

[[gnu::constructor]] void FindTheRealCalls() {
  g_tcsetattr = reinterpret_cast<TcsetattrCall>(dlsym(RTLD_NEXT, "tcsetattr"));
  g_read = reinterpret_cast<ReadCall>(dlsym(RTLD_NEXT, "read"));
  if (const char* fail = std::getenv("FAIL_TCSETATTR")) {
    char* end = nullptr;
    g_fail_from = std::strtol(fail, &end, 10);
    g_fail_on = *end == '+';
  }
  g_overflow = std::getenv("OVERFLOW_STACK_ON_READ") != nullptr;
  g_write = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  if (const char* fail = std::getenv("FAIL_TERMINAL_WRITE")) {
    char* end = nullptr;
    g_failing_write = std::strtol(fail, &end, 10);
    g_write_fault = WriteFaultNamed(*end == ':' ? end + 1 : "");
  }
  g_count_writes = std::getenv("COUNT_TERMINAL_WRITES") != nullptr;
}

// isatty leaves errno set for every other descriptor: the program sees its own errno.
bool IsTerminal(int fd) {
  const int saved = errno;
  const bool terminal = isatty(fd) == 1;
  errno = saved;
  return terminal;
}

ssize_t FaultyTerminalWrite(int fd, const void* bytes, size_t count) {
  switch (g_write_fault) {
    case WriteFault::kInterrupted: errno = EINTR; return -1;
    case WriteFault::kFailed: errno = EIO; return -1;
    case WriteFault::kShort: return g_write(fd, bytes, count > 1 ? count / 2 : count);
    case WriteFault::kNothing: return 0;
    case WriteFault::kNone: break;
  }
  return g_write(fd, bytes, count);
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

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (!IsTerminal(fd)) return g_write(fd, bytes, count);
  const long call = ++g_terminal_writes;
  const ssize_t stored =
      call == g_failing_write ? FaultyTerminalWrite(fd, bytes, count) : g_write(fd, bytes, count);
  if (g_count_writes) {
    const char line[] = "terminal write\n";
    g_write(STDOUT_FILENO, line, sizeof line - 1);
  }
  return stored;
}
