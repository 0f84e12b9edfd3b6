// Faults that the real system will not give on demand, put into the real
// program from outside: this library is loaded before the C library
// (LD_PRELOAD) and stands in for some of its calls. The program itself has
// no hook for them. Each fault is asked for through the environment:
//   FAIL_TCSETATTR=N   the N-th tcsetattr fails with EIO, once
//   FAIL_TCSETATTR=N+  every tcsetattr from the N-th on fails with EIO
//   FAIL_POLL=1        every poll fails with ENOMEM, as under memory
//                      pressure (ppoll, the wait without limit, works)
//   OVERFLOW_STACK_ON_READ=1  the first read that gets bytes overflows the
//                             stack, as a runaway recursion would
//   FAIL_FALLOCATE=1     every fallocate fails with EOPNOTSUPP, as on a file
//                        system without it (ext2)
//   SIGNAL_AFTER_GROWTH=S  the process sends itself signal S right after its
//                          first write to a regular file that follows such a
//                          failed fallocate: inside the growth that stands in
//                          for the reservation
//   INTERRUPT_TTY_OPEN=1  the first open of /dev/tty fails with EINTR, as
//                         when a signal lands while the terminal opens
//   FAIL_TERMINAL_WRITE=N:HOW  the N-th write to a terminal, once: EINTR or
//                              EIO (fails with it), short (stores half of
//                              the bytes), nothing (stores no byte)
//   COUNT_TERMINAL_WRITES=1   after every write to a terminal, a line
//                             "terminal write" on standard output
//   FAIL_TCGETATTR=EINTR  the first tcgetattr fails with EINTR, as when a
//                         signal lands in the first query of the terminal
//   FAIL_TCGETATTR=EIO    every tcgetattr fails with EIO
//   HIDE_PROC_FD=1        /proc/self/fd looks absent to access(), as in a
//                         chroot without /proc
//   SIGNAL_AT_FILE_WRITE=S  the process sends itself signal S right after
//                           its first write to a regular file
//   STOP_AFTER_TERMINAL_WRITE=N  the process stops itself (SIGTSTP) right
//                                after its N-th write to a terminal
//   FAIL_RENAME_NOREPLACE=1  every rename that must not replace a name fails
//                            with EINVAL, as on NFS
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using TcsetattrCall = int (*)(int, int, const termios*);
using ReadCall = ssize_t (*)(int, void*, size_t);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using OpenCall = int (*)(const char*, int, ...);
using PollCall = int (*)(pollfd*, nfds_t, int);

// Found before main, since the program calls these in signal handlers too.
TcsetattrCall g_tcsetattr = nullptr;
ReadCall g_read = nullptr;
WriteCall g_write = nullptr;
OpenCall g_open = nullptr;
OpenCall g_open64 = nullptr;
std::atomic<bool> g_interrupt_tty_open{false};
bool g_fail_fallocate = false;
int g_signal_after_growth = 0;
std::atomic<bool> g_growing{false};  // a fallocate failed, its growth not yet signalled
PollCall g_poll = nullptr;
long g_fail_from = 0;  // 0: no tcsetattr fails
bool g_fail_on = false;
bool g_overflow = false;
bool g_fail_poll = false;
std::atomic<long> g_tcsetattr_calls{0};
enum class WriteFault { kNone, kInterrupted, kFailed, kShort, kNothing };
long g_failing_write = 0;  // 0: no terminal write fails
WriteFault g_write_fault = WriteFault::kNone;
bool g_count_writes = false;
std::atomic<long> g_terminal_writes{0};
volatile bool g_never = false;
enum class QueryFault { kNone, kInterruptedOnce, kFailed };
QueryFault g_query_fault = QueryFault::kNone;
std::atomic<bool> g_query_interrupted{false};
bool g_hide_proc_fd = false;
bool g_fail_rename_noreplace = false;
std::atomic<int> g_signal_at_file_write{0};  // 0 once sent
long g_stopping_write = 0;                   // 0: no terminal write stops the process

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
  g_write = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
  g_open = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open"));
  g_open64 = reinterpret_cast<OpenCall>(dlsym(RTLD_NEXT, "open64"));
  g_interrupt_tty_open = std::getenv("INTERRUPT_TTY_OPEN") != nullptr;
  g_fail_fallocate = std::getenv("FAIL_FALLOCATE") != nullptr;
  if (const char* signal = std::getenv("SIGNAL_AFTER_GROWTH")) g_signal_after_growth = std::atoi(signal);
  g_poll = reinterpret_cast<PollCall>(dlsym(RTLD_NEXT, "poll"));
  if (const char* fail = std::getenv("FAIL_TCSETATTR")) {
    char* end = nullptr;
    g_fail_from = std::strtol(fail, &end, 10);
    g_fail_on = *end == '+';
  }
  g_overflow = std::getenv("OVERFLOW_STACK_ON_READ") != nullptr;
  g_fail_poll = std::getenv("FAIL_POLL") != nullptr;
  if (const char* fail = std::getenv("FAIL_TERMINAL_WRITE")) {
    char* end = nullptr;
    g_failing_write = std::strtol(fail, &end, 10);
    g_write_fault = WriteFaultNamed(*end == ':' ? end + 1 : "");
  }
  g_count_writes = std::getenv("COUNT_TERMINAL_WRITES") != nullptr;
  if (const char* fail = std::getenv("FAIL_TCGETATTR")) {
    g_query_fault = std::strcmp(fail, "EINTR") == 0 ? QueryFault::kInterruptedOnce : QueryFault::kFailed;
  }
  g_hide_proc_fd = std::getenv("HIDE_PROC_FD") != nullptr;
  g_fail_rename_noreplace = std::getenv("FAIL_RENAME_NOREPLACE") != nullptr;
  if (const char* signal = std::getenv("SIGNAL_AT_FILE_WRITE")) g_signal_at_file_write = std::atoi(signal);
  if (const char* write = std::getenv("STOP_AFTER_TERMINAL_WRITE")) g_stopping_write = std::atol(write);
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

extern "C" int tcgetattr(int fd, termios* modes) {
  using TcgetattrCall = int (*)(int, termios*);
  static const auto real = reinterpret_cast<TcgetattrCall>(dlsym(RTLD_NEXT, "tcgetattr"));
  if (g_query_fault == QueryFault::kFailed ||
      (g_query_fault == QueryFault::kInterruptedOnce && !g_query_interrupted.exchange(true))) {
    errno = g_query_fault == QueryFault::kFailed ? EIO : EINTR;
    return -1;
  }
  return real(fd, modes);
}

extern "C" int access(const char* path, int mode) {
  using AccessCall = int (*)(const char*, int);
  static const auto real = reinterpret_cast<AccessCall>(dlsym(RTLD_NEXT, "access"));
  if (g_hide_proc_fd && std::strcmp(path, "/proc/self/fd") == 0) {
    errno = ENOENT;
    return -1;
  }
  return real(path, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  const ssize_t got = g_read(fd, buffer, count);
  if (got > 0 && g_overflow) Deeper(0);
  return got;
}

extern "C" int renameat2(int from_directory, const char* from, int to_directory, const char* to,
                         unsigned int flags) {
  using RenameCall = int (*)(int, const char*, int, const char*, unsigned int);
  if (g_fail_rename_noreplace && (flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  static const auto real = reinterpret_cast<RenameCall>(dlsym(RTLD_NEXT, "renameat2"));
  return real(from_directory, from, to_directory, to, flags);
}

int FailedFallocate() {
  g_growing = g_signal_after_growth != 0;
  errno = EOPNOTSUPP;
  return -1;
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
  using FallocateCall = int (*)(int, int, off_t, off_t);
  if (g_fail_fallocate) return FailedFallocate();
  static const auto real = reinterpret_cast<FallocateCall>(dlsym(RTLD_NEXT, "fallocate"));
  return real(fd, mode, offset, length);
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t length) {
  using FallocateCall = int (*)(int, int, off_t, off_t);
  if (g_fail_fallocate) return FailedFallocate();
  static const auto real = reinterpret_cast<FallocateCall>(dlsym(RTLD_NEXT, "fallocate64"));
  return real(fd, mode, offset, length);
}

ssize_t TerminalWrite(int fd, const void* bytes, size_t count) {
  const long call = ++g_terminal_writes;
  const ssize_t stored =
      call == g_failing_write ? FaultyTerminalWrite(fd, bytes, count) : g_write(fd, bytes, count);
  if (g_count_writes) {
    const char line[] = "terminal write\n";
    g_write(STDOUT_FILENO, line, sizeof line - 1);
  }
  if (call == g_stopping_write) kill(getpid(), SIGTSTP);
  return stored;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (IsTerminal(fd)) return TerminalWrite(fd, bytes, count);
  const ssize_t written = g_write(fd, bytes, count);
  struct stat file {};
  if (g_growing && fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && g_growing.exchange(false))
    kill(getpid(), g_signal_after_growth);
  if (g_signal_at_file_write != 0 && fstat(fd, &file) == 0 && S_ISREG(file.st_mode))
    kill(getpid(), g_signal_at_file_write.exchange(0));
  return written;
}

// The mode argument is there only when the flags ask for it.
mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

bool InterruptedTtyOpen(const char* path) {
  if (std::strcmp(path, "/dev/tty") != 0 || !g_interrupt_tty_open.exchange(false)) return false;
  errno = EINTR;
  return true;
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return InterruptedTtyOpen(path) ? -1 : g_open(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return InterruptedTtyOpen(path) ? -1 : g_open64(path, flags, mode);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (g_fail_poll) {
    errno = ENOMEM;
    return -1;
  }
  return g_poll(fds, count, timeout_ms);
}
