/*
 * Keeps a one-way hang-up mark and holds back handled signals for a scope.
 */
#include "console/handled_signals.h"

namespace {

volatile sig_atomic_t g_hung_up = 0;

}  // namespace

void MarkHungUp() { g_hung_up = 1; }
bool HungUp() { return g_hung_up != 0; }

SignalsBlocked::SignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  ForEachHandledSignal([&](int signal, Reaction reaction) {
    if (reaction != Reaction::kIgnore) sigaddset(&blocked, signal);
  });
  sigprocmask(SIG_BLOCK, &blocked, &previous_);
}

// Puts the saved mask back instead of unblocking, so an inner scope leaves an outer one's signals
// held.
SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
