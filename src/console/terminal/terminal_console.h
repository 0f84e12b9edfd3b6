#pragma once

#include <termios.h>

#include <string>

#include "console/console.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/line_editor.h"

// Reads the terminal a byte at a time out of a buffer, so that keys typed
// ahead of a prompt are kept for the next read.
class TerminalBytes final : public ByteSource {
 public:
  explicit TerminalBytes(int fd) : fd_(fd) {}
  ByteRead NextByte(WaitMs wait) override;

 private:
  bool Fill(WaitMs wait);

  int fd_;
  unsigned char buffer_[4096];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// The controlling terminal, in raw mode while the program runs; its
// previous modes come back on every way out.
class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(FileWriter& files);
  ~TerminalConsole() override;

 protected:
  void ShowClear() override;
  void ShowText(std::string_view text) override;
  void ShowLineEnd() override;
  std::string EditLine() override;
  void SoundTone(std::uint16_t hertz) override;
  void Wait(std::uint16_t milliseconds) override;
  [[noreturn]] void End(int status) override;
  [[noreturn]] void FailureStop(int error, const void* place) override;
  void BeforeFileOperation() override { Flush(); }

 private:
  void Flush();
  int Width() const;

  int fd_ = -1;
  std::string output_;
  std::size_t column_ = 0;  // characters on the current screen line
  TerminalBytes bytes_;
  KeyDecoder keys_;
  LineEditor editor_;
};
