#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <functional>
#include <utility>

#include "console/line_input/byte_source.h"

/// The terminal's bytes for the key decoder, read ahead into a buffer, and
/// the redraw marks that the resize and continue handlers set for it.

// Handler-safe state here: the redraw marks, each a sig_atomic_t that one
// handler sets (SIGWINCH: resized, SIGCONT: continued) and only the reader
// clears, in a wait that a mark should end.

// The terminal changed its size; the screen wants drawing again.
void MarkResized();
// The program went on after a stop: the shell may have written over the screen.
void MarkContinued();

// Blocks SIGWINCH and SIGCONT except in the reader's waits without limit
// (`WaitMaskForRedraws`), so that no mark lands between the reader's look
// at the marks and its wait.
void BlockRedrawSignals();
// The signal mask for a wait that a resize or a continue should interrupt.
const sigset_t& WaitMaskForRedraws();

// Reads the terminal a byte at a time out of a buffer, so that keys typed
// ahead of a prompt are kept for the next read. A wait without limit also
// ends with a redraw when a mark is set; once the terminal has given its
// end of input (or an error), every later read gives the end again.
// Before a read that may wait on an empty buffer, even for the rest of an
// escape sequence or a character, it has the waiting output sent.
class TerminalBytes final : public ByteSource {
 public:
  // How the reader looks ahead for a byte within a limit: poll(2), or a
  // test's stand-in.
  using LookAhead = int (*)(pollfd* fds, nfds_t count, int timeout_ms);

  // `terminal` gives the terminal's one descriptor, asked at each read
  // from whoever holds it. `send_output` sends what waits to be shown;
  // false when it could not, and the read gives the end at once.
  explicit TerminalBytes(
      int (*terminal)(), std::function<bool()> send_output = [] { return true; }, LookAhead look_ahead = poll)
      : terminal_(terminal), send_output_(std::move(send_output)), look_ahead_(look_ahead) {}
  ByteRead NextByte(WaitMs wait) override;

 private:
  ByteRead::Kind Fill(WaitMs wait);
  int WaitReadable(int fd, WaitMs wait) const;

  int (*terminal_)();
  std::function<bool()> send_output_;
  LookAhead look_ahead_;
  bool ended_ = false;
  unsigned char buffer_[4096];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};
