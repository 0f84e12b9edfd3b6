#include "console/signal_state.h"

#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Read by every handler through RestoreModes. Written once, before the
// handlers are installed, and never again.
int g_tty = -1;
termios g_saved_modes{};

// Read by every handler through RestoreModes; a sig_atomic_t each.
volatile sig_atomic_t g_raw = 0;      // the terminal is in raw mode
volatile sig_atomic_t g_running = 0;  // the program wants it in raw mode

// Read by the stop and continue handlers through EnterRawMode. Written
// once, before the handlers are installed, and never again.
bool g_terminal_edits_lines = false;

// Read by SilenceSpeaker in every ending handler. Written once, while the
// console starts, before a tone can sound.
int g_speaker_console = -1;  // a virtual console that takes KIOCSOUND
int g_speaker_device = -1;   // a PC-speaker input device

// Read by RemoveUnfinishedFile in the ending handlers. Rewritten only with
// the handled signals blocked, so a handler sees a whole name or none.
char g_unfinished_path[4096];

// Job control and resizes have handlers too.
constexpr int kOtherHandledSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// A signal landing while the modes are switched must not leave them half done.
int SetModes(int when, const termios& modes) {
  int result;
  do {
    result = tcsetattr(g_tty, when, &modes);
  } while (result != 0 && errno == EINTR);
  return result;
}

void DeviceTone(std::uint16_t hertz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hertz;
  [[maybe_unused]] ssize_t ignored = write(g_speaker_device, &event, sizeof event);
}

}  // namespace

const int kEndingSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGIO,   SIGPWR,  SIGSTKFLT};
const int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int i = 0; i < kEndingSignalCount; ++i) sigaddset(&blocked, kEndingSignals[i]);
  for (int signal : kOtherHandledSignals) sigaddset(&blocked, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void RecordTerminal(int tty_fd, const termios& saved_modes) {
  g_tty = tty_fd;
  g_saved_modes = saved_modes;
}

int RecordedTerminal() { return g_tty; }

namespace {

// Enter ends the line as CR or LF; Ctrl+D is a character, as in raw mode,
// so that only a terminal that has gone gives the end of input.
termios LineEditingModes() {
  termios modes = g_saved_modes;
  modes.c_lflag |= ICANON | ECHO;
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  modes.c_iflag |= ICRNL;
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNCR | INLCR);
  modes.c_cc[VEOF] = _POSIX_VDISABLE;
  return modes;
}

termios RawModes() {
  termios raw = g_saved_modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

void KeepTerminalLineEditing() { g_terminal_edits_lines = true; }

void EnterRawMode() {
  const termios raw = g_terminal_edits_lines ? LineEditingModes() : RawModes();
  // Marked first: a signal arriving during the switch must still restore.
  g_raw = 1;
  const int saved_errno = errno;
  if (SetModes(TCSADRAIN, raw) != 0) g_raw = 0;
  errno = saved_errno;
}

void MarkRunning(bool running) { g_running = running ? 1 : 0; }
bool IsRunning() { return g_running != 0; }

void RecordSpeaker(int console_fd, int device_fd) {
  g_speaker_console = console_fd;
  g_speaker_device = device_fd;
}

int SpeakerConsole() { return g_speaker_console; }
int SpeakerDevice() { return g_speaker_device; }

void SilenceSpeaker() {
  const int saved_errno = errno;
  if (g_speaker_console >= 0) ioctl(g_speaker_console, KIOCSOUND, 0);
  if (g_speaker_device >= 0) DeviceTone(0);
  errno = saved_errno;
}

void SoundSpeakerDevice(std::uint16_t hertz) { DeviceTone(hertz); }

void RecordUnfinishedFile(const char* path) {
  const std::size_t length = std::min(std::strlen(path), sizeof g_unfinished_path - 1);
  std::memcpy(g_unfinished_path, path, length);
  g_unfinished_path[length] = '\0';
}

void ForgetUnfinishedFile() { g_unfinished_path[0] = '\0'; }

void RemoveUnfinishedFile() {
  const int saved_errno = errno;
  if (g_unfinished_path[0] != '\0') unlink(g_unfinished_path);
  g_unfinished_path[0] = '\0';
  errno = saved_errno;
}

void RestoreModes(int when) {
  SilenceSpeaker();
  const int saved_errno = errno;
  if (g_raw) SetModes(when, g_saved_modes);
  errno = saved_errno;
  g_raw = 0;
}

void RestoreTerminal(int when) {
  g_running = 0;
  RemoveUnfinishedFile();
  RestoreModes(when);
}
