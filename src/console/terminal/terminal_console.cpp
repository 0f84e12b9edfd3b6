#include "console/terminal/terminal_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "console/handled_signals.h"
#include "console/line_input/dumb_line.h"
#include "console/line_input/user_character_set.h"
#include "console/terminal/failure_report.h"
#include "console/terminal/modes.h"
#include "console/terminal/pause.h"
#include "console/terminal/signals.h"
#include "console/terminal/speaker.h"
#include "console/write_all.h"

namespace {

std::string_view TerminalType() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "";
}

// Such a terminal, an editor's shell buffer for one, shows escape sequences as text.
bool CannotTakeEscapes() { return TerminalType() == "dumb"; }

// The Linux console's own types all start so (linux-16color, linux-m ...).
KeypadLayout KeypadOfTerminal() {
  return TerminalType().starts_with("linux") ? KeypadLayout::kLinuxConsole : KeypadLayout::kDec;
}

}  // namespace

TerminalConsole::TerminalConsole(FileWriter& files)
    : Console(files),
      dumb_(CannotTakeEscapes()),
      screen_(dumb_),
      bytes_(Terminal, [this] { return Flush(); }),
      keys_(bytes_, KeypadOfTerminal()) {
  UseCharacterSet(UserCharacterSet());
  if (OpenTerminal() < 0) {
    Fail(errno);
    return;
  }
  ReadSize();
  // Modes that cannot be read leave the terminal as it is, and the handlers
  // come all the same: an ending signal must still remove an unfinished table.
  const bool modes_saved = SaveModes();
  if (modes_saved) {
    if (dumb_) KeepTerminalLineEditing();
    screen_.SetLineEnd(LineEnd());
  }
  UnblockTheProgramsSignals();
  BlockRedrawSignals();
  InstallSignalHandlers();
  if (modes_saved) EnterRawMode();
  OpenSpeaker(Terminal());
}

TerminalConsole::~TerminalConsole() {
  Flush();
  RestoreTerminal(TCSADRAIN);
}

// A terminal that is not the controlling one sends no resize signal: its
// size is read again where a screen starts afresh.
void TerminalConsole::ShowClear() {
  if (TerminalIsNotControlling()) ReadSize();
  screen_.Clear();
}

void TerminalConsole::ShowText(std::string_view text) { screen_.Write(text); }

void TerminalConsole::ShowLineEnd() { screen_.WriteLineEnd(); }

bool TerminalConsole::Flush() {
  const bool written = Terminal() < 0 || WriteAll(Terminal(), screen_.Pending());
  if (!written) Fail(io_error::kShortWrite);
  screen_.Sent();
  return written;
}

// Read at the start and on a resize only, where resizes are signalled: the
// redraw follows every change.
void TerminalConsole::ReadSize() {
  winsize size{};
  if (ioctl(Terminal(), TIOCGWINSZ, &size) != 0) size = {};
  screen_.Resize(size.ws_col, size.ws_row);
}

std::string TerminalConsole::EditLine() { return dumb_ ? ReadDumbTerminalLine() : ReadEditedLine(); }

std::string TerminalConsole::ReadDumbTerminalLine() {
  Flush();
  if (HasPendingError()) return {};
  std::optional<std::string> line = ReadDumbLine(bytes_);
  if (!line) Fail(io_error::kReadFailed);
  return line.value_or("");
}

std::string TerminalConsole::ReadEditedLine() {
  editor_.Start(screen_);
  for (;;) {
    const KeyEvent event = keys_.NextEvent();
    if (event.kind == KeyEvent::Kind::kEnded) {
      Fail(io_error::kReadFailed);
      return {};
    }
    if (event.kind == KeyEvent::Kind::kRedraw) {
      Redraw();
      continue;
    }
    if (editor_.Apply(event.key)) break;
  }
  return editor_.Text();
}

// The screen as the same writes and keys would have left it at the new size.
void TerminalConsole::Redraw() {
  ReadSize();
  screen_.Redraw();
  editor_.Redraw();
}

void TerminalConsole::SoundTone(std::uint16_t hertz) {
  if (SpeakerTone(hertz)) screen_.Bell();
}

void TerminalConsole::Wait(std::uint16_t milliseconds) {
  Flush();
  SleepWhole(milliseconds);
}

void TerminalConsole::End(int status) {
  Flush();
  RestoreTerminal(TCSADRAIN);
  _exit(status);
}

// Whatever fails after the terminal hung up fails for that, and the
// program ends as it does at every hang-up.
void TerminalConsole::FailureStop(int error, const void* place) {
  Flush();
  FailureExit(HungUp() ? io_error::kReadFailed : error, place);
}
