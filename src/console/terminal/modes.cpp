// Rule: every handler reads these through the steps below. The descriptor,
// the saved modes and the choice of line editing are written once, before
// the handlers are installed, and never again; the two flags are a
// sig_atomic_t each.
#include "console/terminal/modes.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// Where the terminal's modes stand. A switch under way may have been
// stopped before it took (SIGTTOU, in the background of the terminal):
// only the terminal itself says then whether the modes are the program's.
enum RawState : sig_atomic_t { kNotRaw, kSwitching, kRaw };

int g_tty = -1;
termios g_saved_modes{};
volatile sig_atomic_t g_raw = kNotRaw;
volatile sig_atomic_t g_wanted = 0;  // the program wants it in raw mode
bool g_terminal_edits_lines = false;
bool g_not_controlling = false;

// A terminal may refuse a switch once (EIO while its other end is busy):
// a refused switch is tried again, a few times, so that one failure still
// leaves the terminal as it should be.
constexpr int kSwitchTries = 3;

// A signal landing while the modes are switched must not leave them half
// done either; an interrupted call is no try.
bool SetModes(int when, const termios& modes) {
  for (int tries = 0; tries < kSwitchTries;) {
    if (tcsetattr(g_tty, when, &modes) == 0) return true;
    if (errno != EINTR) ++tries;
  }
  return false;
}

// The keys arrive as typed, whatever input translation a client left on:
// an ignored CR would leave no Enter, a line feed taken for CR would make
// CR LF two Enters, and a stripped eighth bit would break every character
// of more than one byte.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | IGNCR | INLCR | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Enter ends the line as CR or LF; Ctrl+D is a character, as in raw mode,
// so that only a terminal that has gone gives the end of input. The echo
// and the output processing stay as the client chose: a client that shows
// the typed text itself (an editor's shell buffer) turns the echo off.
termios LineEditingModes(const termios& saved) {
  termios modes = saved;
  modes.c_lflag |= ICANON;
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  modes.c_iflag |= ICRNL;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNCR | INLCR | ISTRIP);
  modes.c_cc[VEOF] = _POSIX_VDISABLE;
  return modes;
}

// The modes the program runs the terminal in, made from the saved ones.
termios RunningModes() {
  return g_terminal_edits_lines ? LineEditingModes(g_saved_modes) : RawModes(g_saved_modes);
}

// The control flags are left out: a driver may keep its own there (the
// line speed of a serial line), and the program never changes them.
bool SameRunningModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A switch that a stop held up never took: the terminal has whatever
// modes the foreground set meanwhile, and those stay.
bool TerminalHasRunningModes() {
  termios present{};
  return tcgetattr(g_tty, &present) == 0 && SameRunningModes(present, RunningModes());
}

bool ProgramModesAreIn() { return g_raw == kRaw || (g_raw == kSwitching && TerminalHasRunningModes()); }

}  // namespace

namespace {

// A signal landing while the terminal opens (a stop and a continue from the
// shell) is no failure.
int OpenControllingTerminal() {
  int fd = -1;
  do {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsTerminalForReadingAndWriting(int fd) {
  const int saved_errno = errno;
  const int flags = fcntl(fd, F_GETFL);
  const bool usable = flags >= 0 && (flags & O_ACCMODE) == O_RDWR && isatty(fd) == 1;
  errno = saved_errno;
  return usable;
}

// Reopening it by name would fail where su has changed the user; a
// duplicate is never anyone's controlling terminal.
int DuplicateStandardInput() { return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0); }

}  // namespace

int OpenTerminal() {
  g_tty = OpenControllingTerminal();
  if (g_tty < 0 && errno == ENXIO && IsTerminalForReadingAndWriting(STDIN_FILENO)) {
    g_tty = DuplicateStandardInput();
    g_not_controlling = g_tty >= 0;
  }
  return g_tty;
}

int Terminal() { return g_tty; }

bool TerminalIsNotControlling() { return g_not_controlling; }

// Interrupted, as the open may be, it is asked again.
bool SaveModes() {
  int read = -1;
  do {
    read = tcgetattr(g_tty, &g_saved_modes);
  } while (read != 0 && errno == EINTR);
  return read == 0;
}

void KeepTerminalLineEditing() { g_terminal_edits_lines = true; }

std::string_view LineEnd() {
  const termios running = RunningModes();
  const bool adds_return = (running.c_oflag & OPOST) != 0 && (running.c_oflag & ONLCR) != 0;
  return adds_return ? "\n" : "\r\n";
}

void EnterRawMode() {
  g_wanted = 1;
  ResumeRawMode();
}

void ResumeRawMode() {
  if (!g_wanted) return;
  const int saved_errno = errno;
  // Marked first: a signal arriving during the switch must still restore.
  g_raw = kSwitching;
  g_raw = SetModes(TCSADRAIN, RunningModes()) ? kRaw : kNotRaw;
  errno = saved_errno;
}

void RestoreModes(int when) {
  const int saved_errno = errno;
  if (ProgramModesAreIn()) SetModes(when, g_saved_modes);
  g_raw = kNotRaw;
  errno = saved_errno;
}

void LeaveRawMode(int when) {
  g_wanted = 0;
  RestoreModes(when);
}
