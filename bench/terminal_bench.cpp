// Times the program in a pseudo-terminal against the floor program, which
// does the same terminal I/O and nothing else, and measures its memory
// over many menu cycles.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* kPrompt = "Twoj wybor >>";
constexpr int kQuietMs = 15;  // no output for this long: the screen is complete
const char* kBack = "Nacisnij enter aby wrocic do menu";

// One step of a dialogue: keys typed before the timed Enter, and the text
// whose appearance ends the step.
struct Step {
  std::string name;
  std::string keys;
  std::string shows;
};

const std::vector<Step> kSteps = {
    {"Enter to the about screen", "7", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the binary prompt", "1", "binarna >>"},
    {"binary entry to results", "1010", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the BCD prompt", "2", "bez) >>"},
    {"BCD entry to results", "0001 0010", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the decimal prompt", "3", "dziesietna >>"},
    {"decimal entry to results", "256", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the negative prompt", "4", ">> -"},
    {"negative entry to results", "200", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the octal prompt", "5", "osemkowa >>"},
    {"octal entry to results", "400", kBack},
    {"Enter back to the menu", "", kPrompt},
    {"Enter to the hexadecimal prompt", "6", "szesnastkowa >>"},
    {"hexadecimal entry to results", "ff", kBack},
    {"Enter back to the menu", "", kPrompt},
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the dialogue once: the time to the menu, then the time of each step.
std::vector<double> RunDialogue(const PtySession::Options& options, std::vector<std::string>* frames) {
  std::vector<double> times;
  const Clock::time_point start = Clock::now();
  PtySession session(options);
  session.WaitForText(kPrompt);
  times.push_back(Milliseconds(Clock::now() - start));
  session.Settle(kQuietMs);
  if (frames) frames->push_back(session.TakeWritten());
  for (const Step& step : kSteps) {
    session.Send(step.keys);
    session.WaitUntil(
        [&] { return session.screen().Row(session.screen().CursorRow()).ends_with(step.keys); });
    session.Settle(kQuietMs);
    session.TakeWritten();
    const Clock::time_point enter = Clock::now();
    session.Send("\r");
    session.WaitForText(step.shows);
    times.push_back(Milliseconds(Clock::now() - enter));
    session.Settle(kQuietMs);
    if (frames) frames->push_back(session.TakeWritten());
  }
  session.Send(options.arguments.empty() ? "0\r" : "q");
  session.WaitForExit();
  return times;
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

void RunMenuCycles(PtySession& session, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    session.Send("7\r");
    session.WaitForText(kBack);
    session.Send("\r");
    session.WaitUntil([&] { return session.screen().Row(12) == kPrompt; });
    session.TakeWritten();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 10000;
  PtySession::Options program;
  program.program = KONWERTER_BINARY;

  std::vector<std::string> frames;
  RunDialogue(program, &frames);
  char frames_path[] = "/tmp/konwerter-floor-XXXXXX";
  const int fd = mkstemp(frames_path);
  for (const std::string& frame : frames) {
    [[maybe_unused]] ssize_t ignored = write(fd, frame.data(), frame.size());
    ignored = write(fd, "", 1);
  }
  close(fd);
  PtySession::Options floor;
  floor.program = FLOOR_BINARY;
  floor.arguments = {frames_path};

  std::vector<std::vector<double>> program_times(kSteps.size() + 1), floor_times(kSteps.size() + 1);
  for (int run = 0; run < runs; ++run) {
    const std::vector<double> p = RunDialogue(program, nullptr);
    const std::vector<double> f = RunDialogue(floor, nullptr);
    for (std::size_t i = 0; i < p.size(); ++i) {
      program_times[i].push_back(p[i]);
      floor_times[i].push_back(f[i]);
    }
  }
  unlink(frames_path);

  std::printf("Median of %d runs, milliseconds\n", runs);
  std::printf("%-34s %9s %9s %7s\n", "step", "program", "floor", "ratio");
  for (std::size_t i = 0; i < program_times.size(); ++i) {
    const std::string name = i == 0 ? "start to the menu on screen" : kSteps[i - 1].name;
    const double p = Median(program_times[i]);
    const double f = Median(floor_times[i]);
    std::printf("%-34s %9.3f %9.3f %7.2f\n", name.c_str(), p, f, p / f);
  }

  PtySession session(program);
  session.WaitForText(kPrompt);
  RunMenuCycles(session, 10);
  const long after_10 = ResidentKilobytes(session.pid());
  RunMenuCycles(session, cycles - 10);
  const long after_many = ResidentKilobytes(session.pid());
  std::printf("resident memory after 10 menu cycles: %ld kB, after %d: %ld kB\n", after_10, cycles,
              after_many);
  session.Send("0\r");
  session.WaitForExit();
  return 0;
}
