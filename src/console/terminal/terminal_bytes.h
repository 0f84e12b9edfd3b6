#pragma once

#include <cstddef>

#include "console/terminal/key_decoder.h"

// Handler-safe state here: the redraw marks, each a sig_atomic_t that one
// handler sets (SIGWINCH: resized, SIGCONT: continued) and only the reader
// clears, in a wait that a mark should end.

// The terminal changed its size; the screen wants drawing again.
void MarkResized();
// The program went on after a stop: the shell may have written over the screen.
void MarkContinued();

// Reads the terminal a byte at a time out of a buffer, so that keys typed
// ahead of a prompt are kept for the next read. A wait without limit also
// ends with a redraw when a mark is set; once the terminal has given its
// end of input (or an error), every later read gives the end again.
class TerminalBytes final : public ByteSource {
 public:
  explicit TerminalBytes(int fd) : fd_(fd), ended_(fd < 0) {}
  ByteRead NextByte(WaitMs wait) override;

 private:
  ByteRead::Outcome Fill(WaitMs wait);

  int fd_;
  bool ended_;
  unsigned char buffer_[4096];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};
