#pragma once

#include <signal.h>

/// The signals that the program takes over, and what each of them does to
/// it. This one table both installs the handlers (terminal/signals.cpp) and
/// says which signals `SignalsBlocked` holds back, so the two cannot drift
/// apart. It is a leaf: the terminal and the file writer both include it.

enum class Reaction {
  kEnd,       // restores the terminal, then ends the program by the signal
  kCrash,     // the same, on a stack of its own: the program's stack may be gone
  kStop,      // restores the modes while stopped
  kContinue,  // brings the program's modes back
  kResize,    // marks the screen for a redraw
  kIgnore,    // no handler: the failing write reports instead
};

struct HandledSignal {
  int signal;
  Reaction reaction;
};

inline constexpr HandledSignal kHandledSignals[] = {
    {SIGTERM, Reaction::kEnd},      {SIGHUP, Reaction::kEnd},      {SIGINT, Reaction::kEnd},
    {SIGQUIT, Reaction::kEnd},      {SIGUSR1, Reaction::kEnd},     {SIGUSR2, Reaction::kEnd},
    {SIGALRM, Reaction::kEnd},      {SIGVTALRM, Reaction::kEnd},   {SIGPROF, Reaction::kEnd},
    {SIGXCPU, Reaction::kEnd},      {SIGSYS, Reaction::kEnd},      {SIGIO, Reaction::kEnd},
    {SIGPWR, Reaction::kEnd},       {SIGSTKFLT, Reaction::kEnd},   {SIGSEGV, Reaction::kCrash},
    {SIGBUS, Reaction::kCrash},     {SIGFPE, Reaction::kCrash},    {SIGILL, Reaction::kCrash},
    {SIGTRAP, Reaction::kCrash},    {SIGABRT, Reaction::kCrash},   {SIGTSTP, Reaction::kStop},
    {SIGCONT, Reaction::kContinue}, {SIGWINCH, Reaction::kResize}, {SIGPIPE, Reaction::kIgnore},
    {SIGXFSZ, Reaction::kIgnore},
};

// Every handled signal with its reaction: the table, then the real-time
// signals that the C library leaves to programs, which all end it. (The
// library keeps the two below SIGRTMIN for its threads and refuses them.)
template <typename Visit>
void ForEachHandledSignal(Visit visit) {
  for (const HandledSignal& handled : kHandledSignals) visit(handled.signal, handled.reaction);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal, Reaction::kEnd);
}

// Holds back every signal that has a handler while it lives, so that no
// handler sees a value half rewritten.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// A hang-up of the terminal does not end the program at once: its handler
// marks it and lets the interrupted call fail, so that a wait elsewhere (a
// table that is a FIFO, waiting for its reader) ends as well. The program
// retries no interrupted call once this is marked, and whatever fails from
// then on fails for the hang-up. A sig_atomic_t, set by the SIGHUP handler.
void MarkHungUp();
bool HungUp();
