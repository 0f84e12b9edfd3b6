// The ways a script or a shell starts the program in the background of its
// terminal and ends it there: whatever the process group, an ending signal
// ends it with its status and leaves the terminal's modes as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "e2e/pty_session.h"
#include "support/program_texts.h"

namespace {

using texts::kPrompt;

// In the program's own process group, as a shell starts `konwerter &`: the
// terminal's foreground goes back to the shell's group, here the group of
// the job's parent.
void IntoTheBackground() {
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, getpgid(getppid()));
  signal(SIGTTOU, SIG_DFL);
}

PtySession::Options InTheBackground() {
  PtySession::Options options;
  options.as_job = true;
  options.before_start = IntoTheBackground;
  return options;
}

// The modes a shell sets for its own line while the job is stopped.
termios ModesOfAShell(termios modes) {
  modes.c_lflag &= ~tcflag_t{ICANON | ECHO};
  modes.c_cc[VMIN] = 1;
  return modes;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// One byte from `fd` within five seconds, as a pid or a word of a helper.
template <typename Value>
bool ReadWithin(int fd, Value& value) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 5000) == 1 && read(fd, &value, sizeof value) == sizeof value;
}

// As a launcher that blocks every signal before its exec leaves them; a
// crash leaves no core behind.
void WithEverySignalBlocked() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

}  // namespace

// The program stops at its first change of modes, as every full-screen
// program started in the background does; then an ending signal and a
// continue come, as `timeout` and a shell's `kill %1` send them (a stopped
// process takes no other signal until it is continued).
TEST(WayOut, AnEndingSignalEndsAProgramStoppedInTheBackground) {
  struct Case {
    int signal;
    bool foreground_changes_modes;  // while the program is stopped
    bool every_signal_blocked;      // by its launcher, SIGTTOU among them
  };
  const Case cases[] = {{SIGTERM, false, false}, {SIGHUP, false, false}, {SIGINT, false, false},
                        {SIGTERM, true, false},  {SIGHUP, true, false},  {SIGINT, true, false},
                        {SIGTERM, false, true},  {SIGHUP, true, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) +
                             (c.foreground_changes_modes ? ", the shell's modes set" : "") +
                             (c.every_signal_blocked ? ", every signal blocked" : "");
    PtySession::Options options = InTheBackground();
    if (c.every_signal_blocked) {
      options.before_start = [] {
        IntoTheBackground();
        WithEverySignalBlocked();
      };
    }
    PtySession session(options);
    ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << what;
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << what << ", stopped";
    const termios expected =
        c.foreground_changes_modes ? ModesOfAShell(session.ModesBefore()) : session.ModesBefore();
    if (c.foreground_changes_modes) session.SetModes(expected);
    session.Signal(c.signal);
    session.Signal(SIGCONT);
    EXPECT_EQ(session.WaitForExit(), 128 + c.signal) << what;
    EXPECT_TRUE(Gone(session.pid())) << what;
    EXPECT_TRUE(SameModes(session.Modes(), expected)) << what;
    EXPECT_EQ(session.ScreenText(), "") << what;
  }
}

// `sh -c 'timeout 1 konwerter; echo $?'` in a terminal: timeout puts
// itself, and so the program, into a process group of its own, in the
// background of the terminal; it sends SIGTERM and SIGCONT at its time.
TEST(WayOut, TimeoutEndsTheProgramInItsOwnProcessGroup) {
  const std::string timeout = FoundOnPath("timeout");
  if (timeout.empty()) GTEST_SKIP() << "no timeout on PATH (Debian: coreutils)";
  PtySession::Options options = InTheBackground();
  options.program = timeout;
  options.arguments = {"1", KONWERTER_BINARY};
  PtySession session(options);
  EXPECT_EQ(session.WaitForExit(std::chrono::seconds(10)), 124);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

// The part of a job-control shell that a test needs: a process in the
// job's session, in the shell's process group, that takes the terminal's
// foreground back for the shell (as a shell does when a job stops) or gives
// it to the job and continues it (`fg`), each when the test asks.
class JobControl {
 public:
  JobControl() {
    if (pipe2(asks_, O_CLOEXEC) != 0 || pipe2(answers_, O_CLOEXEC) != 0) asks_[1] = -1;
  }
  ~JobControl() {
    for (int fd : {asks_[0], asks_[1], answers_[0], answers_[1]}) close(fd);
  }
  bool made() const { return asks_[1] >= 0; }

  // Started in the job's own process, before the program: `background`
  // leaves the foreground with the shell, as `konwerter &` does.
  std::function<void()> StartInJob(bool background) {
    return [this, background] {
      if (background) IntoTheBackground();
      const pid_t job = getpid();
      const pid_t shell_group = getpgid(getppid());
      if (fork() != 0) {
        // The program's stop at its change of modes stops its whole group:
        // the shell's part must have left it before.
        char ready = 0;
        [[maybe_unused]] ssize_t got = read(answers_[0], &ready, 1);
        return;
      }
      setpgid(0, shell_group);
      signal(SIGTTOU, SIG_IGN);
      close(asks_[1]);
      close(answers_[0]);
      [[maybe_unused]] ssize_t told = write(answers_[1], "r", 1);
      Serve(job, shell_group);
    };
  }

  // Each true once done.
  bool TakeTheForeground() { return Ask('b'); }
  bool BringToTheForeground() { return Ask('f'); }

 private:
  [[noreturn]] void Serve(pid_t job, pid_t shell_group) {
    for (char ask = 0; read(asks_[0], &ask, 1) == 1;) {
      tcsetpgrp(STDIN_FILENO, ask == 'f' ? job : shell_group);
      if (ask == 'f') kill(-job, SIGCONT);
      [[maybe_unused]] ssize_t answered = write(answers_[1], &ask, 1);
    }
    _exit(0);
  }

  bool Ask(char ask) {
    char answer = 0;
    return write(asks_[1], &ask, 1) == 1 && ReadWithin(answers_[0], answer) && answer == ask;
  }

  int asks_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
};

// Brought to the foreground (`fg`) after a start in the background, the
// program gets its modes in, draws its menu and works.
TEST(WayOut, AProgramStartedInTheBackgroundDrawsItsMenuWhenBroughtToTheForeground) {
  JobControl shell;
  ASSERT_TRUE(shell.made());
  PtySession::Options options = InTheBackground();
  options.before_start = shell.StartInJob(true);
  PtySession session(options);
  ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); }));
  ASSERT_TRUE(shell.BringToTheForeground());
  EXPECT_TRUE(session.WaitForText(kPrompt)) << session.ScreenText();
  EXPECT_EQ(session.Modes().c_lflag & (ICANON | ECHO), 0u);
  session.Send("6\rff\r");
  EXPECT_TRUE(session.WaitForText("ff w systemie dziesietnym 255")) << session.ScreenText();
  session.Send("\r0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

// A job stopped while it runs, its terminal taken back by the shell: a stop
// from outside (SIGTSTP) gives the modes back itself, SIGSTOP leaves them
// raw. Continued in the background (`bg`), the program stops again at its
// change of modes and leaves the shell's; `kill %1` then ends it, with the
// modes the program found where the terminal still had its own.
TEST(WayOut, AJobStoppedAndContinuedInTheBackgroundEndsByAKill) {
  struct Case {
    int stop;
    bool continued_first;  // `bg` before the kill
  };
  const Case cases[] = {{SIGTSTP, true}, {SIGSTOP, true}, {SIGTSTP, false}, {SIGSTOP, false}};
  for (const Case& c : cases) {
    const std::string what =
        std::string(strsignal(c.stop)) + (c.continued_first ? ", continued in the background" : "");
    JobControl shell;
    ASSERT_TRUE(shell.made());
    PtySession::Options options;
    options.as_job = true;
    options.before_start = shell.StartInJob(false);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << what;
    session.Send("3\r12");
    ASSERT_TRUE(session.WaitForText("dziesietna >>12")) << what;
    session.Signal(c.stop);
    ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << what;
    ASSERT_TRUE(shell.TakeTheForeground()) << what;
    // The shell's own modes, where the program had given the terminal back.
    const bool program_modes_left = c.stop == SIGSTOP;
    const termios shells = ModesOfAShell(session.ModesBefore());
    if (!program_modes_left) session.SetModes(shells);
    const termios left = session.Modes();
    if (c.continued_first) {
      session.Signal(SIGCONT);
      ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << what << ", after bg";
      EXPECT_TRUE(SameModes(session.Modes(), left)) << what << ", after bg";
    }
    session.Signal(SIGTERM);
    session.Signal(SIGCONT);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM) << what;
    EXPECT_TRUE(SameModes(session.Modes(), program_modes_left ? session.ModesBefore() : shells)) << what;
  }
}

// In an orphaned process group (its parent gone, no shell left to continue
// it) the change of modes fails instead of stopping the program, and so
// does the first read of the terminal, once a key comes: the program ends
// with its report.
TEST(WayOut, AnOrphanedBackgroundGroupEndsWithTheReadsFailure) {
  // The program, its parent gone, becomes this test's child: its status
  // comes here, and no parent of it stays in the terminal's session.
  struct Subreaper {
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } subreaper;
  int program_pid[2];
  ASSERT_EQ(pipe2(program_pid, O_CLOEXEC), 0);
  PtySession::Options options;
  options.before_start = [&program_pid] {
    const pid_t parent = fork();
    if (parent != 0) {  // the session's leader stays, so the terminal does
      waitpid(parent, nullptr, 0);
      for (;;) pause();
    }
    setpgid(0, 0);
    const pid_t group_leader = getpid();
    const pid_t program = fork();
    if (program != 0) {
      [[maybe_unused]] ssize_t sent = write(program_pid[1], &program, sizeof program);
      _exit(0);
    }
    while (getppid() == group_leader) usleep(1000);  // orphaned once its parent has gone
  };
  PtySession session(options);
  close(program_pid[1]);
  pid_t program = -1;
  ASSERT_TRUE(ReadWithin(program_pid[0], program));
  close(program_pid[0]);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.ScreenText();
  session.Send("0\r");
  int raw = 0;
  ASSERT_TRUE(
      session.WaitUntil([&] { return waitpid(program, &raw, WNOHANG) == program; }, std::chrono::seconds(10)))
      << session.ScreenText();
  ASSERT_TRUE(WIFEXITED(raw)) << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 100);
  EXPECT_TRUE(session.Output().starts_with("Runtime error 100 at 0x")) << session.Output();
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

// A launcher may leave every signal blocked when it starts the program: an
// ending signal still ends it with its status and the modes it found, and a
// stop from outside still stops it with those modes, at the menu as at a
// prompt.
TEST(WayOut, AProgramStartedWithEverySignalBlockedStillEndsAndStops) {
  struct Case {
    int signal;
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {SIGTERM, "", kPrompt},  {SIGHUP, "", kPrompt},  {SIGINT, "3\r12", "dziesietna >>12"},
      {SIGQUIT, "", kPrompt},  {SIGUSR1, "", kPrompt}, {SIGSEGV, "3\r12", "dziesietna >>12"},
      {SIGRTMIN, "", kPrompt}, {SIGTSTP, "", kPrompt}, {SIGTSTP, "3\r12", "dziesietna >>12"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) + " at " + c.shown;
    PtySession::Options options;
    options.as_job = true;
    options.before_start = WithEverySignalBlocked;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << what;
    session.Send(c.keys);
    ASSERT_TRUE(session.WaitForText(c.shown)) << what;
    session.Settle(50);
    session.Signal(c.signal);
    if (c.signal == SIGTSTP) {
      EXPECT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << what;
      EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << what << ", stopped";
      session.Signal(SIGTERM);
      session.Signal(SIGCONT);
    }
    const int ending = c.signal == SIGTSTP ? SIGTERM : c.signal;
    EXPECT_EQ(session.WaitForExit(), 128 + ending) << what;
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << what;
  }
}
