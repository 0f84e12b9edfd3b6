#pragma once

#include <string>

#include "console/console.h"
#include "console/line_input/key_decoder.h"
#include "console/line_input/line_editor.h"
#include "console/line_input/screen.h"
#include "console/line_input/terminal_bytes.h"

// The real terminal behind the console.
//
// A key becomes a line here: TerminalBytes reads the terminal into a
// buffer (keys typed ahead stay there), the KeyDecoder turns its bytes into
// keys, and the LineEditor applies each key to the line and echoes it on
// the Screen. Enter ends the line, which goes back to the console.
//
// A line becomes a screen here too: what the screens write, and the
// editor's echo, go through the Screen, which collects the bytes that are
// sent whenever the reader has no typed key left and reads the terminal,
// and before a pause or a file operation, so keys that come together are
// answered in one write. The Screen moves its model of the cursor with
// those bytes, and keeps the text written since the last clear, the lines
// typed included. When the terminal changes size or the
// program continues after a stop the screen is drawn again: clear, that
// text, and the line being edited with its cursor.

// The controlling terminal (or, without one, standard input's), in raw
// mode while the program runs; its previous modes come back on every way
// out. A terminal that cannot take escape sequences (TERM=dumb) gets none:
// a clear is a line end there, and it edits the line itself.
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
