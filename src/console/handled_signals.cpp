#include "console/handled_signals.h"

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  ForEachHandledSignal([&](int signal, Reaction reaction) {
    if (reaction != Reaction::kIgnore) sigaddset(&blocked, signal);
  });
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
