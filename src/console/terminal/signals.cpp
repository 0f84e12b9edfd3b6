#include "console/terminal/signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/signal_state.h"
#include "console/terminal/terminal_bytes.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

sigset_t g_wait_mask;  // read by the program only, never by a handler

void Handle(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// A hang-up of the terminal itself is left to the next read, which fails
// and stops the program with its report.
bool TerminalHungUp() {
  pollfd state{RecordedTerminal(), POLLIN, 0};
  return state.fd >= 0 && poll(&state, 1, 0) > 0 && (state.revents & POLLHUP) != 0;
}

// Ends the program by the signal it received, now with its default action.
void EndBy(int signal) {
  std::signal(signal, SIG_DFL);
  raise(signal);  // delivered once this handler returns
}

void OnEndingSignal(int signal) {
  if (signal == SIGHUP && TerminalHungUp()) return;
  RestoreTerminal(TCSANOW);
  EndBy(signal);
}

void OnStopSignal(int) {
  const int saved_errno = errno;
  RestoreModes(TCSANOW);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  Handle(SIGTSTP, OnStopSignal);
  if (IsRunning()) EnterRawMode();
  errno = saved_errno;
}

// Whoever stopped the program may have changed the modes meanwhile.
void OnContinue(int) {
  const int saved_errno = errno;
  if (IsRunning()) EnterRawMode();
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

}  // namespace

void InstallSignalHandlers() {
  for (int i = 0; i < kEndingSignalCount; ++i) Handle(kEndingSignals[i], OnEndingSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Handle(signal, OnEndingSignal);
  GiveCrashesAStack();
  for (int signal : kCrashSignals) Handle(signal, OnEndingSignal, SA_ONSTACK);
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
  Handle(SIGTSTP, OnStopSignal);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
}

void BlockResizeSignal() {
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  sigprocmask(SIG_BLOCK, &resize, &g_wait_mask);
  sigdelset(&g_wait_mask, SIGWINCH);
}

const sigset_t& WaitMaskWithResize() { return g_wait_mask; }
