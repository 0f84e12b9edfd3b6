#include "console/line_input/terminal_bytes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

volatile sig_atomic_t g_resized = 0;    // set by the SIGWINCH handler
volatile sig_atomic_t g_continued = 0;  // set by the SIGCONT handler
sigset_t g_wait_mask;                   // read by the program only, never by a handler

// Takes both marks at once: one redraw serves a resize and a continue.
bool TakeRedrawMark() {
  if (g_resized == 0 && g_continued == 0) return false;
  g_resized = 0;
  g_continued = 0;
  return true;
}

}  // namespace

void MarkResized() { g_resized = 1; }
void MarkContinued() { g_continued = 1; }

void BlockRedrawSignals() {
  sigset_t redraws;
  sigemptyset(&redraws);
  sigaddset(&redraws, SIGWINCH);
  sigaddset(&redraws, SIGCONT);
  sigprocmask(SIG_BLOCK, &redraws, &g_wait_mask);
  sigdelset(&g_wait_mask, SIGWINCH);
  sigdelset(&g_wait_mask, SIGCONT);
}

const sigset_t& WaitMaskForRedraws() { return g_wait_mask; }

// Waits for the terminal to be readable; a wait without limit also ends
// when a resize or a continue arrives, which are let through only here.
int TerminalBytes::WaitReadable(int fd, WaitMs wait) const {
  pollfd ready{fd, POLLIN, 0};
  if (wait) return look_ahead_(&ready, 1, *wait);
  return ppoll(&ready, 1, nullptr, &WaitMaskForRedraws());
}

ByteRead TerminalBytes::NextByte(WaitMs wait) {
  if (start_ == end_) {
    const ByteRead::Kind filled = Fill(wait);
    if (filled != ByteRead::Kind::kByte) return {filled, 0};
  }
  return ByteRead::Of(buffer_[start_++]);
}

ByteRead::Kind TerminalBytes::Fill(WaitMs wait) {
  const int fd = terminal_();
  if (ended_ || fd < 0) return ByteRead::Kind::kEnded;
  // A mark that came in the last wait together with a key is drawn before this one.
  if (!wait && TakeRedrawMark()) return ByteRead::Kind::kRedraw;
  // A look that does not wait, as Enter's look for a LF after it, holds nothing back.
  const bool may_wait = !wait || *wait > 0;
  if (may_wait && !send_output_()) return ByteRead::Kind::kEnded;
  for (;;) {
    const int polled = WaitReadable(fd, wait);
    if (polled < 0 && errno == EINTR) {
      if (!wait && TakeRedrawMark()) return ByteRead::Kind::kRedraw;
      continue;
    }
    // A look-ahead that fails (ENOMEM, say) has seen no byte yet; a read
    // now would wait for a key that may never come.
    if (polled == 0 || (polled < 0 && wait)) return ByteRead::Kind::kTimedOut;
    const ssize_t got = read(fd, buffer_, sizeof buffer_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      ended_ = true;  // end of input or EIO: the terminal has gone away
      return ByteRead::Kind::kEnded;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
    return ByteRead::Kind::kByte;
  }
}
