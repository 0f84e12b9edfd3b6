// The ways a script or a shell starts the program in the background of its
// terminal and ends it there: whatever the process group, an ending signal
// ends it with its status and leaves the terminal's modes as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

}  // namespace

// The program stops at its first change of modes, as every full-screen
// program started in the background does; then an ending signal and a
// continue come, as `timeout` and a shell's `kill %1` send them (a stopped
// process takes no other signal until it is continued).
TEST(WayOut, AnEndingSignalEndsAProgramStoppedInTheBackground) {
  struct Case {
    int signal;
    bool foreground_changes_modes;  // while the program is stopped
  };
  const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false},
                        {SIGTERM, true},  {SIGHUP, true},  {SIGINT, true}};
  for (const Case& c : cases) {
    const std::string what =
        std::string(strsignal(c.signal)) + (c.foreground_changes_modes ? ", the shell's modes set" : "");
    PtySession session(InTheBackground());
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

// Brought to the foreground (`fg`) after a start in the background, the
// program gets its modes in, draws its menu and works.
TEST(WayOut, AProgramStartedInTheBackgroundDrawsItsMenuWhenBroughtToTheForeground) {
  int to_shell[2];
  ASSERT_EQ(pipe2(to_shell, O_CLOEXEC), 0);
  PtySession::Options options = InTheBackground();
  options.before_start = [&to_shell] {
    IntoTheBackground();
    const pid_t job = getpid();
    const pid_t shell_group = getpgid(getppid());
    if (fork() != 0) return;
    // The shell's part: it waits for the word, then does what `fg` does.
    setpgid(0, shell_group);
    signal(SIGTTOU, SIG_IGN);
    close(to_shell[1]);
    char word = 0;
    if (read(to_shell[0], &word, 1) == 1) {
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
    }
    _exit(0);
  };
  PtySession session(options);
  close(to_shell[0]);
  ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); }));
  ASSERT_EQ(write(to_shell[1], "f", 1), 1);
  close(to_shell[1]);
  EXPECT_TRUE(session.WaitForText(kPrompt)) << session.ScreenText();
  EXPECT_EQ(session.Modes().c_lflag & (ICANON | ECHO), 0u);
  session.Send("6\rff\r");
  EXPECT_TRUE(session.WaitForText("ff w systemie dziesietnym 255")) << session.ScreenText();
  session.Send("\r0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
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
