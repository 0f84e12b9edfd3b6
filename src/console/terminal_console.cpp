#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "console/failure_report.h"
#include "console/utf8.h"

namespace {

// Kept where the signal handlers can reach them.
int g_tty = -1;
termios g_saved_modes{};
volatile sig_atomic_t g_raw = 0;      // the terminal is in raw mode
volatile sig_atomic_t g_running = 0;  // the program wants it in raw mode

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// A signal landing while the modes are switched must not leave them half done.
int SetModes(int when, const termios& modes) {
  int result;
  do {
    result = tcsetattr(g_tty, when, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

void EnterRawMode() {
  termios raw = g_saved_modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Marked first: a signal arriving during the switch must still restore.
  g_raw = 1;
  const int saved_errno = errno;
  if (SetModes(TCSADRAIN, raw) != 0) g_raw = 0;
  errno = saved_errno;
}

// Safe in a signal handler, like everything these call.
void RestoreModes(int when) {
  SilenceSpeaker();
  const int saved_errno = errno;
  if (g_raw) SetModes(when, g_saved_modes);
  errno = saved_errno;
  g_raw = 0;
}

// On the way out of the program: an unfinished table file goes too.
void RestoreTerminal(int when) {
  g_running = 0;
  RemoveUnfinishedFile();
  RestoreModes(when);
}

// A hang-up of the terminal itself is left to the next read, which fails
// and stops the program with its report.
bool TerminalHungUp() {
  pollfd state{g_tty, POLLIN, 0};
  return poll(&state, 1, 0) > 0 && (state.revents & POLLHUP) != 0;
}

void OnEndingSignal(int signal) {
  if (signal == SIGHUP && TerminalHungUp()) return;
  RestoreTerminal(TCSANOW);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void OnStopSignal(int) {
  const int saved_errno = errno;
  RestoreModes(TCSANOW);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGTSTP, &action, nullptr);
  if (g_running) EnterRawMode();
  errno = saved_errno;
}

// Whoever stopped the program may have changed the modes meanwhile.
void OnContinue(int) {
  const int saved_errno = errno;
  if (g_running) EnterRawMode();
  errno = saved_errno;
}

void InstallSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (int signal : kEndingSignals) sigaction(signal, &action, nullptr);
  action.sa_handler = OnStopSignal;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, nullptr);
}

}  // namespace

int TerminalBytes::NextByte(int timeout_ms) {
  if (start_ == end_ && !Fill(timeout_ms)) {
    return timeout_ms >= 0 && fd_ >= 0 ? kTimedOut : kFailed;
  }
  return buffer_[start_++];
}

// False when nothing came within the time, or the terminal is gone.
bool TerminalBytes::Fill(int timeout_ms) {
  if (fd_ < 0) return false;
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) return false;
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      fd_ = -1;  // end of input or EIO: the terminal has gone away
      return false;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }
}

TerminalConsole::TerminalConsole(FileSystem& files)
    : Console(files), fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)), bytes_(fd_), keys_(bytes_) {
  if (fd_ < 0) {
    Fail(errno);
    return;
  }
  output_.reserve(8192);
  g_tty = fd_;
  if (tcgetattr(fd_, &g_saved_modes) == 0) {
    InstallSignalHandlers();
    g_running = 1;
    EnterRawMode();
  }
  speaker_.Open(fd_);
}

TerminalConsole::~TerminalConsole() {
  Flush();
  RestoreTerminal(TCSADRAIN);
}

void TerminalConsole::ShowClear() {
  output_ += "\x1b[H\x1b[2J";
  column_ = 0;
}

void TerminalConsole::ShowText(std::string_view text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      column_ = 0;
    } else if (!IsContinuationByte(static_cast<unsigned char>(c))) {
      ++column_;
    }
  }
  output_ += text;
}

void TerminalConsole::ShowLineEnd() {
  output_ += "\r\n";
  column_ = 0;
}

void TerminalConsole::Flush() {
  std::string_view rest = output_;
  while (!rest.empty() && fd_ >= 0) {
    const ssize_t stored = write(fd_, rest.data(), rest.size());
    if (stored < 0 && errno == EINTR) continue;
    if (stored <= 0) {
      Fail(io_error::kShortWrite);
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(stored));
  }
  output_.clear();
}

int TerminalConsole::Width() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

std::string TerminalConsole::EditLine() {
  editor_.Start(column_, Width());
  std::string echo;
  for (;;) {
    Flush();
    if (HasPendingError()) return {};
    const Key key = keys_.ReadKey();
    if (key.kind == Key::Kind::kFailed) {
      Fail(io_error::kReadFailed);
      return {};
    }
    echo.clear();
    const bool done = editor_.Apply(key, Width(), echo);
    output_ += echo;
    if (done) break;
  }
  column_ = 0;
  return editor_.Text();
}

void TerminalConsole::SoundTone(std::uint16_t hertz) {
  if (speaker_.Tone(hertz)) output_ += '\a';
}

void TerminalConsole::Wait(std::uint16_t milliseconds) {
  Flush();
  timespec rest{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &rest, &rest) == EINTR) {
  }
}

void TerminalConsole::End(int status) {
  Flush();
  RestoreTerminal(TCSADRAIN);
  _exit(status);
}

void TerminalConsole::FailureStop(int error, const void* place) {
  Flush();
  RestoreTerminal(TCSADRAIN);
  const std::vector<std::uintptr_t> trace = TraceFrom(place);
  const std::string report = FailureReport(error, trace.front(), trace);
  std::string_view rest = report;
  while (!rest.empty()) {
    const ssize_t stored = write(STDOUT_FILENO, rest.data(), rest.size());
    if (stored < 0 && errno == EINTR) continue;
    if (stored <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(stored));
  }
  _exit(error & 0xFF);
}
