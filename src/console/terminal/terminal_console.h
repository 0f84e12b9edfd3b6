#pragma once

#include <string>

#include "console/console.h"
#include "console/line_input/key_decoder.h"
#include "console/line_input/line_editor.h"
#include "console/line_input/screen.h"
#include "console/line_input/terminal_bytes.h"

/// The console on the real terminal: the controlling one (or, without one,
/// standard input's), in raw mode while the program runs, its previous
/// modes back on every way out. It edits each line as the keys come, sends
/// its output before every wait and file operation, and draws the screen
/// again from what it keeps on a resize, a continue or Ctrl+L. A terminal
/// that cannot take escape sequences (TERM=dumb) gets none: a clear is a
/// line end there, and it edits the line itself.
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
  // False when the terminal did not take it all.
  bool Flush();
  void ReadSize();
  void Redraw();
  std::string ReadEditedLine();
  std::string ReadDumbTerminalLine();

  bool dumb_ = false;
  Screen screen_;
  TerminalBytes bytes_;
  KeyDecoder keys_;
  LineEditor editor_;
};
