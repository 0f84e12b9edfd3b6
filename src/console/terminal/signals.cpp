#include "console/terminal/signals.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/files/unfinished_file.h"
#include "console/handled_signals.h"
#include "console/line_input/terminal_bytes.h"
#include "console/terminal/modes.h"
#include "console/terminal/speaker.h"

namespace {

void Handle(int signal, void (*handler)(int), int flags = 0, const sigset_t* held = nullptr) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (held != nullptr) action.sa_mask = *held;
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// What an ending handler holds off while it runs. A program in the
// background of its terminal may give the modes back only with SIGTTOU
// held off: otherwise the restore stops it again, for good, or fails (EIO)
// in an orphaned group. Held in the handler's mask alone, never at the
// start: held off there, the switch to raw mode would take the terminal
// from the foreground. Nor may a stop or a continue run inside the ending
// handler: their handlers switch to raw mode, here with SIGTTOU held off.
sigset_t HeldOffWhileEnding() {
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  return held;
}

// Made before main, not at the first call: a first call would take the C++
// runtime's guard, code of its own that the start need not reach.
const sigset_t g_held_while_ending = HeldOffWhileEnding();

// A hang-up of the terminal itself is left to the next read, which fails
// and stops the program with its report (HungUp).
bool TerminalHungUp() {
  pollfd state{Terminal(), POLLIN, 0};
  return state.fd >= 0 && poll(&state, 1, 0) > 0 && (state.revents & POLLHUP) != 0;
}

// Ends the program by the signal it received, now with its default action.
void EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  raise(signal);  // delivered once this handler returns
}

void OnEndingSignal(int signal) {
  if (signal == SIGHUP && TerminalHungUp()) return MarkHungUp();
  RestoreTerminal(TCSANOW);
  EndBy(signal);
}

volatile sig_atomic_t g_continued = 0;  // set by the continue handler, cleared by the stop handler

void OnStopSignal(int);

void ArmStopHandler() { Handle(SIGTSTP, OnStopSignal, SA_RESTART); }

// Armed before raw mode comes back: a stop must never find the terminal
// raw and no handler to give it back. Whoever stopped the program may
// have changed the modes meanwhile.
void GoOn() {
  ArmStopHandler();
  ResumeRawMode();
}

// The program stops as a stop without a handler would, the terminal given
// back first. Where the program waits for a key, the continue handler runs
// as soon as it goes on, arms this handler again and brings raw mode back.
void OnStopSignal(int) {
  const int saved_errno = errno;
  SilenceSpeaker();
  RestoreModes(TCSANOW);
  g_continued = 0;
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  // Elsewhere the continue is held back until the program waits for a key
  // again (it only marks the screen for a redraw then), and the kernel
  // drops a stop that no shell could take (the program leads its own
  // session): either way no continue handler has run, and raw mode comes
  // back here.
  if (!g_continued) GoOn();
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  g_continued = 1;
  GoOn();
  MarkContinued();
  errno = saved_errno;
}

void OnResize(int) { MarkResized(); }

// A stack overflow leaves no stack for the handler: crashes get their own.
void GiveCrashesAStack() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
}

void HandleAs(int signal, Reaction reaction) {
  switch (reaction) {
    // Of the ending handlers only a hang-up's returns, and the call it
    // interrupts should fail then, so that the program finds the terminal
    // gone instead of waiting on (a table that is a FIFO, say).
    case Reaction::kEnd: return Handle(signal, OnEndingSignal, 0, &g_held_while_ending);
    case Reaction::kCrash: return Handle(signal, OnEndingSignal, SA_ONSTACK, &g_held_while_ending);
    case Reaction::kStop: return ArmStopHandler();
    case Reaction::kContinue: return Handle(signal, OnContinue, SA_RESTART);
    case Reaction::kResize: return Handle(signal, OnResize, SA_RESTART);
    case Reaction::kIgnore: return Handle(signal, SIG_IGN);
  }
}

// The continue and the resize are left to the wait for a key, the only
// place that lets them through (terminal_bytes.h).
bool ArrivesAnywhere(Reaction reaction) {
  return reaction == Reaction::kEnd || reaction == Reaction::kCrash || reaction == Reaction::kStop;
}

}  // namespace

// SIGTTOU too: blocked, it would let a start in the background take the
// foreground's terminal instead of stopping at its change of modes.
void UnblockTheProgramsSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  ForEachHandledSignal([&signals](int signal, Reaction reaction) {
    if (ArrivesAnywhere(reaction)) sigaddset(&signals, signal);
  });
  sigaddset(&signals, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

void InstallSignalHandlers() {
  GiveCrashesAStack();
  ForEachHandledSignal(HandleAs);
}

void RestoreTerminal(int when) {
  RemoveUnfinishedFile();
  SilenceSpeaker();
  LeaveRawMode(when);
}
