#include "console/line_input/terminal_bytes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// The terminal played by a pipe, one at a time: the reader asks for the
// descriptor as it asks the holder of the real terminal's.
int g_pipe_terminal = -1;
int PipeEnd() { return g_pipe_terminal; }

class PipeTerminal {
 public:
  PipeTerminal() {
    if (pipe(ends_) != 0) ADD_FAILURE() << "pipe";
    g_pipe_terminal = ends_[0];
  }
  ~PipeTerminal() {
    g_pipe_terminal = -1;
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(ends_[1], keys.data(), keys.size()), ssize_t(keys.size()));
  }
  void Close() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// A signal that interrupts the next wait after `milliseconds`, as any
// handled signal may.
class InterruptAfter {
 public:
  explicit InterruptAfter(int milliseconds) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    itimerval timer{};
    timer.it_value.tv_usec = milliseconds * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~InterruptAfter() { sigaction(SIGALRM, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

ByteRead::Kind KindOf(const ByteRead& read) { return read.kind; }

// Keys typed from another thread a while later, waited for at the end of the scope.
class TypedLater {
 public:
  TypedLater(PipeTerminal& terminal, std::string keys, int milliseconds)
      : typist_([&terminal, keys, milliseconds] {
          std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
          terminal.Type(keys);
        }) {}
  ~TypedLater() { typist_.join(); }

 private:
  std::thread typist_;
};

int g_poll_error = 0;
int FailingPoll(pollfd*, nfds_t, int) {
  errno = g_poll_error;
  return -1;
}

}  // namespace

TEST(TerminalBytes, KeysTypedAheadAreKeptInOrder) {
  PipeTerminal terminal;
  TerminalBytes bytes(PipeEnd);
  terminal.Type("ab");
  EXPECT_EQ(bytes.NextByte(kForever).byte, 'a');
  EXPECT_EQ(bytes.NextByte(0).byte, 'b');
  EXPECT_EQ(KindOf(bytes.NextByte(0)), ByteRead::Kind::kTimedOut);
}

TEST(TerminalBytes, ARedrawMarkEndsOnlyAWaitWithoutLimit) {
  for (void (*mark)() : {MarkResized, MarkContinued}) {
    PipeTerminal terminal;
    TerminalBytes bytes(PipeEnd);
    mark();
    // Asserted: a mark taken here would leave the wait below without an end.
    ASSERT_EQ(KindOf(bytes.NextByte(20)), ByteRead::Kind::kTimedOut);
    {
      const InterruptAfter interrupt(20);  // within the rest of an escape sequence
      ASSERT_EQ(KindOf(bytes.NextByte(200)), ByteRead::Kind::kTimedOut);
    }
    EXPECT_EQ(KindOf(bytes.NextByte(kForever)), ByteRead::Kind::kRedraw);
    terminal.Type("x");  // the mark is taken: the next wait gives the key
    EXPECT_EQ(bytes.NextByte(kForever).byte, 'x');
  }
}

TEST(TerminalBytes, TheEndOfInputStays) {
  PipeTerminal terminal;
  TerminalBytes bytes(PipeEnd);
  terminal.Type("1");
  terminal.Close();
  EXPECT_EQ(bytes.NextByte(kForever).byte, '1');
  EXPECT_EQ(KindOf(bytes.NextByte(kForever)), ByteRead::Kind::kEnded);
  EXPECT_EQ(KindOf(bytes.NextByte(0)), ByteRead::Kind::kEnded);
  MarkContinued();  // a redraw no longer matters
  EXPECT_EQ(KindOf(bytes.NextByte(kForever)), ByteRead::Kind::kEnded);
}

// A look-ahead whose poll fails has seen no byte yet: it must not become a
// read that waits for the next key (here one typed a while later).
TEST(TerminalBytes, AFailingLookAheadHasNoByteYet) {
  for (const int error : {ENOMEM, EIO, EINVAL}) {
    g_poll_error = error;
    PipeTerminal terminal;
    TerminalBytes bytes(
        PipeEnd, [] { return true; }, FailingPoll);
    terminal.Type("a");
    ByteRead first = bytes.NextByte(kForever);  // a wait without limit polls otherwise
    if (first.kind == ByteRead::Kind::kRedraw) first = bytes.NextByte(kForever);  // an earlier mark
    EXPECT_EQ(first.byte, 'a');
    const TypedLater later(terminal, "b", 300);
    const auto start = std::chrono::steady_clock::now();
    // Asserted: a look-ahead that reads would wait past the last key.
    ASSERT_EQ(KindOf(bytes.NextByte(0)), ByteRead::Kind::kTimedOut) << error;
    ASSERT_EQ(KindOf(bytes.NextByte(50)), ByteRead::Kind::kTimedOut) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << error;
    EXPECT_EQ(bytes.NextByte(kForever).byte, 'b') << error;
  }
}

// The output goes out once per read that may wait: keys read together are
// answered together, and no wait, timed or not, holds back what is shown.
TEST(TerminalBytes, TheOutputIsSentWhenTheKeysReadTogetherAreUsedUp) {
  PipeTerminal terminal;
  int sent = 0;
  TerminalBytes bytes(PipeEnd, [&] {
    ++sent;
    return true;
  });
  terminal.Type("ab");
  ByteRead first = bytes.NextByte(kForever);
  if (first.kind == ByteRead::Kind::kRedraw) first = bytes.NextByte(kForever);  // an earlier test's mark
  EXPECT_EQ(first.byte, 'a');
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(bytes.NextByte(kForever).byte, 'b');
  EXPECT_EQ(sent, 1) << "sent before a key already read";
  EXPECT_EQ(KindOf(bytes.NextByte(0)), ByteRead::Kind::kTimedOut);
  EXPECT_EQ(sent, 1) << "sent before a look that does not wait";
  EXPECT_EQ(KindOf(bytes.NextByte(20)), ByteRead::Kind::kTimedOut);
  EXPECT_EQ(sent, 2) << "not sent before a timed wait";
  terminal.Type("c");
  EXPECT_EQ(bytes.NextByte(kForever).byte, 'c');
  EXPECT_EQ(sent, 3) << "not sent before a wait without limit";
}

TEST(TerminalBytes, OutputThatCannotBeSentEndsTheReadAtOnce) {
  PipeTerminal terminal;
  TerminalBytes bytes(PipeEnd, [] { return false; });
  terminal.Type("a");
  EXPECT_EQ(KindOf(bytes.NextByte(kForever)), ByteRead::Kind::kEnded);
}
