#include "console/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "console/signal_state.h"
#include "console/terminal/failure_report.h"
#include "console/terminal/signals.h"
#include "console/terminal/speaker.h"
#include "console/terminal/utf8.h"

namespace {

int PollTimeout(WaitMs wait) { return wait ? *wait : -1; }

}  // namespace

ByteRead TerminalBytes::NextByte(WaitMs wait) {
  if (start_ == end_ && !Fill(wait)) return wait && fd_ >= 0 ? ByteRead::TimedOut() : ByteRead::Failed();
  return ByteRead::Of(buffer_[start_++]);
}

// False when nothing came within the time, or the terminal is gone.
bool TerminalBytes::Fill(WaitMs wait) {
  if (fd_ < 0) return false;
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, PollTimeout(wait));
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

TerminalConsole::TerminalConsole(FileWriter& files)
    : Console(files), fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)), bytes_(fd_), keys_(bytes_) {
  if (fd_ < 0) {
    Fail(errno);
    return;
  }
  output_.reserve(8192);
  termios saved{};
  if (tcgetattr(fd_, &saved) == 0) {
    RecordTerminal(fd_, saved);
    InstallSignalHandlers();
    MarkRunning(true);
    EnterRawMode();
  }
  OpenSpeaker(fd_);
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
  if (SpeakerTone(hertz)) output_ += '\a';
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
