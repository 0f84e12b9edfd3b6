#include "console/terminal/signals.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "console/handled_signals.h"
#include "console/terminal/speaker.h"

namespace {

// The first two tones that reach a PC-speaker input device, here a pipe,
// or fewer when it stays quiet for a while or closes.
std::vector<int> TonesSent(int device) {
  std::vector<int> tones;
  input_event event{};
  pollfd ready{device, POLLIN, 0};
  while (tones.size() < 2 && poll(&ready, 1, 2000) > 0 &&
         read(device, &event, sizeof event) == sizeof event) {
    if (event.type == EV_SND && event.code == SND_TONE) tones.push_back(event.value);
  }
  return tones;
}

// A program of its own, so that the signal may end it: it sounds a tone
// on the device and receives `signal` while the tone sounds.
pid_t SignalDuringATone(int device, int signal) {
  const pid_t child = fork();
  if (child != 0) return child;
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  RecordSpeaker(-1, device);
  InstallSignalHandlers();
  SpeakerTone(1300);
  raise(signal);
  _exit(0);
}

}  // namespace

TEST(SignalHandlers, ASignalDuringAToneSilencesTheSpeaker) {
  for (int signal : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGRTMIN, SIGTSTP}) {
    int device[2];
    ASSERT_EQ(pipe(device), 0);
    const pid_t child = SignalDuringATone(device[1], signal);
    close(device[1]);
    EXPECT_EQ(TonesSent(device[0]), (std::vector<int>{1300, 0})) << strsignal(signal);
    close(device[0]);
    if (signal == SIGTSTP) kill(child, SIGKILL);  // stopped, if its group may stop
    int status = 0;
    waitpid(child, &status, 0);
    if (signal != SIGTSTP) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
    }
  }
}

// What a handler reads is rewritten only inside a SignalsBlocked: it must
// hold back every signal that has a handler, whichever way it was listed.
TEST(SignalHandlers, EverySignalWithAHandlerIsHeldBackWhileSignalsAreBlocked) {
  const pid_t child = fork();
  if (child == 0) {
    InstallSignalHandlers();
    SignalsBlocked blocked;
    sigset_t held;
    sigprocmask(SIG_BLOCK, nullptr, &held);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
      struct sigaction action {};
      if (sigaction(signal, nullptr, &action) != 0) continue;
      const bool handled = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
      if (handled && !sigismember(&held, signal)) _exit(signal);
    }
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "not held back: " << strsignal(WEXITSTATUS(status));
}
