#include "console/terminal/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "console/terminal/failure_report.h"
#include "console/terminal/modes.h"
#include "console/terminal/resize_mark.h"
#include "console/terminal/screen_layout.h"
#include "console/terminal/signals.h"
#include "console/terminal/speaker.h"
#include "console/write_all.h"

namespace {

// One screen's writes are far less; a text beyond this loses its oldest
// lines, which have scrolled off any screen by then.
constexpr std::size_t kScreenTextLimit = 64 * 1024;

// Waits for the terminal to be readable; a wait without limit also ends
// when a resize signal arrives, which is let through only here.
int WaitReadable(int fd, WaitMs wait) {
  pollfd ready{fd, POLLIN, 0};
  if (wait) return poll(&ready, 1, *wait);
  return ppoll(&ready, 1, nullptr, &WaitMaskWithResize());
}

}  // namespace

ByteRead TerminalBytes::NextByte(WaitMs wait) {
  if (start_ == end_) {
    const ByteRead::Outcome filled = Fill(wait);
    if (filled != ByteRead::Outcome::kByte) return {filled, 0};
  }
  return ByteRead::Of(buffer_[start_++]);
}

ByteRead::Outcome TerminalBytes::Fill(WaitMs wait) {
  if (fd_ < 0) return ByteRead::Outcome::kFailed;
  for (;;) {
    const int polled = WaitReadable(fd_, wait);
    if (polled < 0 && errno == EINTR) {
      if (!wait && TakeResized()) return ByteRead::Outcome::kResized;
      continue;
    }
    if (polled == 0) return ByteRead::Outcome::kTimedOut;
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      fd_ = -1;  // end of input or EIO: the terminal has gone away
      return ByteRead::Outcome::kFailed;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
    return ByteRead::Outcome::kByte;
  }
}

TerminalConsole::TerminalConsole(FileWriter& files) : Console(files), bytes_(OpenTerminal()), keys_(bytes_) {
  if (Terminal() < 0) {
    Fail(errno);
    return;
  }
  output_.reserve(8192);
  screen_text_.reserve(8192);
  if (SaveModes()) {
    BlockResizeSignal();
    InstallSignalHandlers();
    EnterRawMode();
  }
  OpenSpeaker(Terminal());
}

TerminalConsole::~TerminalConsole() {
  Flush();
  RestoreTerminal(TCSADRAIN);
}

void TerminalConsole::ShowClear() {
  output_ += "\x1b[H\x1b[2J";
  screen_text_.clear();
}

void TerminalConsole::ShowText(std::string_view text) {
  output_ += text;
  KeepOnScreen(text);
}

void TerminalConsole::ShowLineEnd() { ShowText("\r\n"); }

void TerminalConsole::KeepOnScreen(std::string_view text) {
  screen_text_ += text;
  if (screen_text_.size() <= kScreenTextLimit) return;
  const std::size_t line_end = screen_text_.find('\n', screen_text_.size() - kScreenTextLimit / 2);
  screen_text_.erase(0, line_end == std::string::npos ? screen_text_.size() : line_end + 1);
}

void TerminalConsole::Flush() {
  if (Terminal() >= 0 && !WriteAll(Terminal(), output_)) Fail(io_error::kShortWrite);
  output_.clear();
}

winsize TerminalConsole::Size() const {
  winsize size{};
  if (ioctl(Terminal(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) size.ws_col = 80;
  return size;
}

// Where the text since the last clear leaves the cursor: the line starts there.
TextEnd TerminalConsole::LineStart(const winsize& size) const {
  return EndOfText(screen_text_, size.ws_col, size.ws_row > 0 ? size.ws_row : 1);
}

std::string TerminalConsole::EditLine() {
  const winsize size = Size();
  const TextEnd start = LineStart(size);
  editor_.Start(start.line_columns, size.ws_col, size.ws_row, static_cast<int>(start.cursor.row));
  std::string echo;
  for (;;) {
    Flush();
    if (HasPendingError()) return {};
    const Key key = keys_.ReadKey();
    if (key.kind == Key::Kind::kFailed) {
      Fail(io_error::kReadFailed);
      return {};
    }
    if (key.kind == Key::Kind::kResized) {
      Redraw();
      continue;
    }
    echo.clear();
    const bool done = editor_.Apply(key, Size().ws_col, echo);
    output_ += echo;
    if (done) break;
  }
  KeepOnScreen(editor_.Shown() + "\r\n");
  return editor_.Text();
}

// The screen as the same writes and keys would have left it at the new size.
void TerminalConsole::Redraw() {
  const winsize size = Size();
  output_ += "\x1b[H\x1b[2J";
  output_ += screen_text_;
  const TextEnd start = LineStart(size);
  std::string echo;
  editor_.Redraw(start.line_columns, size.ws_col, size.ws_row, static_cast<int>(start.cursor.row), echo);
  output_ += echo;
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
  FailureExit(error, place);
}
