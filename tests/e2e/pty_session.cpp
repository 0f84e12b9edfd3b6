/*
 * Starts a program behind a pseudo-terminal and lets a test type to it, watch its screen, stop it,
 * resize it and wait for its end. The constructor forks and executes the program; from then on
 * Pump alone moves bytes from the master side into the screen emulator and into written_. Nothing
 * reads in the background, so the screen is only as fresh as the last call that pumped: a wait, a
 * settle or a blocked send. Standard output normally travels through a pipe of its own, which
 * Output drains. The free functions bound waits by the test's time limit, compare terminal modes,
 * and find programs or make directories.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// In the child: the program goes on in a process group of its own, in the
// foreground; this process waits for it and ends as it ended.
void RunAsJob(int pid_pipe) {
  // Only the new child returns from here, to go on to execv in the constructor; the parent stays
  // below until the job ends and never returns.
  const pid_t job = fork();
  if (job == 0) {
    close(pid_pipe);
    setpgid(0, 0);
    // A background group that calls tcsetpgrp is sent SIGTTOU, which would stop it here. The
    // default comes back afterwards because an ignored signal stays ignored across execv.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    return;
  }
  [[maybe_unused]] ssize_t sent = write(pid_pipe, &job, sizeof job);
  int raw = 0;
  // Without WUNTRACED a stopped job does not end this wait, only a finished one does.
  while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
}

}  // namespace

std::chrono::milliseconds TimeLeftOfTheTest() {
  using std::chrono::milliseconds;
  const milliseconds limit = std::chrono::seconds(KONWERTER_TEST_TIME_LIMIT) * 9 / 10;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return limit;
  // gtest stamps the start by the system clock.
  const milliseconds started(test->result()->start_timestamp());
  const auto now =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // With a limit of 100 s, 90 s are usable: a test 30 s old gets 60 s, and one 95 s old gets 0
  // rather than a negative wait.
  return std::max(milliseconds(0), started + limit - now);
}

PtySession::PtySession(const Options& options)
    : screen_(std::make_unique<VirtualScreen>(options.rows, options.columns)) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  slave_name_ = ttyname(slave);
  tcgetattr(slave, &modes_before_);
  // The client's changes go into modes_before_ itself, so ModesBefore gives the modes the program
  // really found.
  if (options.client_modes) {
    options.client_modes(modes_before_);
    tcsetattr(slave, TCSANOW, &modes_before_);
  }
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  int pid_pipe[2];
  if (pipe(pid_pipe) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one as its controlling terminal, so this
    // comes before TIOCSCTTY.
    setsid();
    if (!options.without_controlling_terminal) ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(options.without_controlling_terminal ? slave : pipe_ends[1], 1);
    dup2(slave, 2);
    close(master_);
    close(slave);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    close(pid_pipe[0]);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    // putenv keeps the pointer instead of copying, so the loop must go by reference: the strings
    // live in options until execv.
    for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
    if (options.as_job) RunAsJob(pid_pipe[1]);
    close(pid_pipe[1]);
    std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
    for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Runs last, so it can still replace the environment set above, which execv passes on.
    if (options.before_start) options.before_start();
    execv(options.program.c_str(), argv.data());
    _exit(127);
  }
  // While this process held the slave open, reads from the master could not tell that the
  // program's side had closed.
  close(slave);
  close(pipe_ends[1]);
  // With this end closed, the read below gets end of file instead of blocking if the child dies
  // before it sends the job's pid.
  close(pid_pipe[1]);
  program_pid_ = pid_;
  if (options.as_job && read(pid_pipe[0], &program_pid_, sizeof program_pid_) != sizeof program_pid_) {
    throw std::runtime_error("job");
  }
  close(pid_pipe[0]);
  output_ = pipe_ends[0];
  // Pump and Output read until nothing is left, which would block for good on a blocking
  // descriptor.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  // A negative status_ means the child has not been reaped, so pid_ still belongs to it.
  if (status_ < 0 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (output_ >= 0) close(output_);
}

void PtySession::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    // The terminal takes no more input for now. Reading its output meanwhile lets a program that
    // is stuck writing get back to reading keys.
    if (n < 0) Pump(5);
  }
}

bool PtySession::Pump(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  bool got_any = false;
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    got_any = true;
    screen_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    written_.append(buffer, static_cast<std::size_t>(n));
  }
  return got_any;
}

bool PtySession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump(0);
    // Asked before the deadline is checked, so even a zero timeout tests the condition once, on
    // fresh output.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(10);
  }
}

bool PtySession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, timeout);
}

void PtySession::Settle(int quiet_ms) {
  // Quiet for a while: nothing more is on its way.
  for (;;) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, quiet_ms) <= 0) return;
    if (!Pump(0)) return;  // the program's side of the terminal is closed
  }
}

std::string PtySession::Output() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) break;
    stdout_.append(buffer, static_cast<std::size_t>(n));
  }
  return stdout_;
}

termios PtySession::Modes() const {
  termios modes{};
  // O_NOCTTY keeps the test process from gaining this terminal as its controlling one.
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  if (fd >= 0) {
    tcgetattr(fd, &modes);
    close(fd);
  }
  return modes;
}

void PtySession::SetModes(const termios& modes) {
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return;
  tcsetattr(fd, TCSANOW, &modes);
  close(fd);
}

void PtySession::WriteAsShell(const std::string& bytes) {
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return;
  // Written on the slave side, the bytes pass through the terminal's output processing and reach
  // the emulator like the program's own.
  [[maybe_unused]] ssize_t written = write(fd, bytes.data(), bytes.size());
  close(fd);
  Settle(50);
}

int PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_ >= 0) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump(5);
    int raw = 0;
    rusage usage{};
    if (wait4(pid_, &raw, WNOHANG, &usage) == pid_) {
      // Picks up what the program wrote between the last pump and its end.
      Pump(0);
      cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
  }
}

std::string PtySession::TakeWritten() {
  std::string taken;
  taken.swap(written_);
  return taken;
}

bool PtySession::IsStopped() const {
  std::ifstream stat("/proc/" + std::to_string(program_pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may itself hold spaces or parentheses, so the last one counts: in "12
  // (a) b) T 1" the state is two places after it.
  const std::size_t after_name = line.rfind(')');
  return after_name != std::string::npos && line.size() > after_name + 2 && line[after_name + 2] == 'T';
}

void PtySession::Signal(int signal) { kill(program_pid_, signal); }

void PtySession::Resize(int rows, int columns, VirtualScreen::Wrap wrap) {
  // Output meant for the old size must reach the emulator before it changes, and the emulator must
  // change before the program hears of it and redraws.
  Settle(50);
  screen_->Resize(rows, columns, wrap);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);  // the program's process group hears SIGWINCH
}

void PtySession::CloseTerminal() {
  close(master_);
  // Makes Pump return false at once and keeps the destructor from closing the descriptor again.
  master_ = -1;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool PollUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLeftOfTheTest();
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string MadeServerDirectory(const std::string& prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      (tmpdir != nullptr && *tmpdir ? std::string(tmpdir) : std::filesystem::current_path().string()) + "/" +
      prefix + "-XXXXXX";
  // mkdtemp puts the random characters over the X's in place, so pattern then holds the real path.
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::string FoundOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}
