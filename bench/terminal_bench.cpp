// Times the program in a pseudo-terminal against the floor program, a C
// program that does the same terminal work and nothing else, the two taking
// turns in one run; starts them, and the Debian package's program where it
// is given, in turn many times, each to its menu, and takes the time and
// the resident memory there by mapping; and measures the program's memory
// over many menu cycles.
//
// The harness adds as little time of its own as it can, since whatever it
// adds goes to both sides and brings every ratio nearer to 1: it starts
// them with posix_spawn, which copies nothing of the harness, and looks for
// the texts in the bytes written, with no terminal emulator.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_texts.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using texts::kBack;
using texts::kPrompt;

constexpr int kQuietMs = 15;  // no output for this long: the screen is complete

// One step of a dialogue: keys sent together, as a paste, an ssh
// connection or a script sends them, and the text whose appearance ends the
// step. Most end with Enter; a key alone is timed to its echo.
struct Step {
  std::string name;
  std::string keys;
  std::string shows;
};

const std::vector<Step> kSteps = {
    {"7 Enter to the about screen", "7\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"1 Enter to the binary prompt", "1\r", "binarna >>"},
    {"a key to its echo", "1", "1"},
    {"binary entry Enter to results", "010\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"2 Enter to the BCD prompt", "2\r", "bez) >>"},
    {"BCD entry Enter to results", "0001 0010\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"3 Enter to the decimal prompt", "3\r", "dziesietna >>"},
    {"decimal entry Enter to results", "256\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"4 Enter to the negative prompt", "4\r", ">> -"},
    {"negative entry Enter to results", "200\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"5 Enter to the octal prompt", "5\r", "osemkowa >>"},
    {"octal entry Enter to results", "400\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
    {"6 Enter to the hexadecimal prompt", "6\r", "szesnastkowa >>"},
    {"hexadecimal entry Enter to results", "ff\r", kBack},
    {"Enter back to the menu", "\r", kPrompt},
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A program in a pseudo-terminal of 25 rows and 80 columns, which is its
// controlling terminal, in a session of its own.
class Terminal {
 public:
  Terminal(const std::string& program, const std::vector<std::string>& arguments) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    const std::string slave_name = ttyname(slave);
    close(slave);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after setsid, the terminal becomes the controlling one.
    posix_spawn_file_actions_addopen(&actions, 0, slave_name.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) throw std::runtime_error("posix_spawn " + program);
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Send(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t sent = write(master_, keys.data(), keys.size());
      if (sent <= 0) throw std::runtime_error("the terminal takes no keys");
      keys.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // Reads until `text` is among the bytes written since the last Take.
  void WaitFor(std::string_view text) {
    std::size_t searched = 0;
    while (written_.find(text, searched) == std::string::npos) {
      searched = written_.size() < text.size() ? 0 : written_.size() - text.size();
      if (!Read(5000)) throw std::runtime_error("no " + std::string(text) + " on the screen");
    }
  }

  void Settle() {
    while (Read(kQuietMs)) {
    }
  }

  std::string Take() { return std::exchange(written_, {}); }

  void End(std::string_view keys) {
    Send(keys);
    while (Read(5000)) {
    }
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }

 private:
  // False when nothing came in `timeout_ms`, or the program's side is closed.
  bool Read(int timeout_ms) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    char buffer[8192];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    written_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string written_;
};

struct Contender {
  std::string program;
  std::vector<std::string> arguments;
  std::string end;  // the keys that end it
};

// The time to the menu, then the time of each step in the first pass
// through the dialogue, where the step's code runs for the first time in
// the process, and in the second.
struct DialogueTimes {
  double start = 0;
  std::vector<double> first, again;
};

// Times the steps of one pass. `screens`, when given, receives what the
// program wrote at each Enter, without the echo of the keys before it,
// which the floor gives itself.
std::vector<double> RunSteps(Terminal& terminal, std::vector<std::string>* screens) {
  std::vector<double> times;
  for (const Step& step : kSteps) {
    const Clock::time_point sent = Clock::now();
    terminal.Send(step.keys);
    terminal.WaitFor(step.shows);
    times.push_back(Milliseconds(Clock::now() - sent));
    terminal.Settle();
    std::string written = terminal.Take();
    if (!screens || !step.keys.ends_with('\r')) continue;
    const std::string echo = step.keys.substr(0, step.keys.size() - 1);
    if (written.starts_with(echo)) written.erase(0, echo.size());
    screens->push_back(written);
  }
  return times;
}

// Runs the dialogue twice in one process; `screens` as for RunSteps, with
// what was written at the start first.
DialogueTimes RunDialogue(const Contender& contender, std::vector<std::string>* screens) {
  DialogueTimes times;
  const Clock::time_point start = Clock::now();
  Terminal terminal(contender.program, contender.arguments);
  terminal.WaitFor(kPrompt);
  times.start = Milliseconds(Clock::now() - start);
  terminal.Settle();
  if (screens) screens->push_back(terminal.Take());
  times.first = RunSteps(terminal, screens);
  times.again = RunSteps(terminal, nullptr);
  terminal.End(contender.end);
  return times;
}

// The medians of many runs of one kind of time, the program's and the floor's.
struct Medians {
  std::vector<double> program, floor;
  void Add(double program_time, double floor_time) {
    program.push_back(program_time);
    floor.push_back(floor_time);
  }
  double Program() const { return Median(program); }
  double Floor() const { return Median(floor); }
  double Ratio() const { return Program() / Floor(); }
};

// The resident memory of a program at its menu, by the kind of mapping.
constexpr const char* kMappingKinds[] = {
    "the program's own mappings",
    "the C library",
    "the loader",
    "other libraries",
    "heap",
    "stack",
    "anonymous",
    "kernel's (vdso)",
};

std::string KindOfMapping(const std::string& path, const std::string& program) {
  const std::string file = path.substr(path.rfind('/') + 1);
  if (path == program) return kMappingKinds[0];
  if (file.starts_with("libc.so")) return kMappingKinds[1];
  if (file.starts_with("ld-linux")) return kMappingKinds[2];
  if (path.starts_with("/")) return kMappingKinds[3];
  if (path == "[heap]") return kMappingKinds[4];
  if (path == "[stack]") return kMappingKinds[5];
  if (path.empty()) return kMappingKinds[6];
  return kMappingKinds[7];
}

// Kilobytes by kind, from /proc/PID/smaps; "minor faults" from /proc/PID/stat.
std::map<std::string, double> MemoryAtMenu(pid_t pid, const std::string& program) {
  std::map<std::string, double> kilobytes;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, kind;
  while (std::getline(smaps, line)) {
    if (line.starts_with("Rss:")) {
      kilobytes[kind] += std::stod(line.substr(4));
    } else if (line.find(' ') < line.find(':')) {
      // A mapping's line: range, permissions, offset, device, inode, path.
      std::istringstream fields(line);
      std::string range, permissions, offset, device, inode, path;
      fields >> range >> permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, path);
      kind = KindOfMapping(path, program);
    }
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // After the name in parentheses: state is field 3, minflt field 10.
  std::size_t at = all.rfind(')') + 2;
  for (int field = 3; field < 10; ++field) at = all.find(' ', at) + 1;
  kilobytes["minor faults"] = std::stod(all.substr(at));
  return kilobytes;
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

void RunMenuCycles(Terminal& terminal, int cycles) {
  for (int i = 0; i < cycles; ++i) {
    terminal.Send("7\r");
    terminal.WaitFor(kBack);
    terminal.Take();
    terminal.Send("\r");
    terminal.WaitFor(kPrompt);
    terminal.Take();
  }
}

// Starts of one contender: the times to the menu and its memory there.
struct Starts {
  std::vector<double> times;
  std::map<std::string, std::vector<double>> memory;
  double Time() const { return Median(times); }
  double Memory(const std::string& kind) const {
    const auto found = memory.find(kind);
    return found == memory.end() ? 0 : Median(found->second);
  }
};

void StartToMenu(const Contender& contender, Starts& starts) {
  const std::string program = std::filesystem::canonical(contender.program);
  const Clock::time_point start = Clock::now();
  Terminal terminal(contender.program, contender.arguments);
  terminal.WaitFor(kPrompt);
  starts.times.push_back(Milliseconds(Clock::now() - start));
  terminal.Settle();
  double total = 0;
  for (const auto& [kind, kilobytes] : MemoryAtMenu(terminal.pid(), program)) {
    starts.memory[kind].push_back(kilobytes);
    if (kind != "minor faults") total += kilobytes;
  }
  starts.memory["total"].push_back(total);
  for (const char* kind : kMappingKinds) starts.memory[kind].resize(starts.times.size());
  terminal.End(contender.end);
}

// The floor, the program and the package's program, each started in turn
// `rounds` times `count` times; the median of each round's starts, and the
// medians of all the starts' times and memory.
void CompareStarts(const std::vector<Contender>& contenders, const std::vector<std::string>& names,
                   int rounds, int count) {
  std::vector<Starts> all(contenders.size());
  std::vector<std::vector<double>> round_times(contenders.size());
  for (int round = 0; round < rounds; ++round) {
    std::vector<Starts> this_round(contenders.size());
    for (int i = 0; i < count; ++i) {
      for (std::size_t c = 0; c < contenders.size(); ++c) StartToMenu(contenders[c], this_round[c]);
    }
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      round_times[c].push_back(this_round[c].Time());
      all[c].times.insert(all[c].times.end(), this_round[c].times.begin(), this_round[c].times.end());
      for (const auto& [kind, values] : this_round[c].memory) {
        all[c].memory[kind].insert(all[c].memory[kind].end(), values.begin(), values.end());
      }
    }
  }
  std::printf("\nStart to the menu, %d rounds of %d starts each in turn; medians, milliseconds and kB\n",
              rounds, count);
  std::printf("%-36s", "");
  for (std::size_t c = 0; c < contenders.size(); ++c)
    std::printf(" %9s%s", names[c].c_str(), c ? "   ratio" : "");
  std::printf("\n");
  auto row = [&](const std::string& label, auto value, const char* format) {
    std::printf("%-36s", label.c_str());
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      std::printf(format, value(c));
      if (c == 0) continue;
      const double floor = value(0);
      if (floor > 0) {
        std::printf(" %7.2f", value(c) / floor);
      } else {
        std::printf(" %7s", "");
      }
    }
    std::printf("\n");
  };
  for (int round = 0; round < rounds; ++round) {
    row(
        "start, round " + std::to_string(round + 1), [&](std::size_t c) { return round_times[c][round]; },
        " %9.3f");
  }
  row(
      "start, all rounds", [&](std::size_t c) { return all[c].Time(); }, " %9.3f");
  row(
      "minor page faults", [&](std::size_t c) { return all[c].Memory("minor faults"); }, " %9.0f");
  row(
      "resident at the menu", [&](std::size_t c) { return all[c].Memory("total"); }, " %9.0f");
  for (const char* kind : kMappingKinds) {
    row(
        std::string("  ") + kind, [&](std::size_t c) { return all[c].Memory(kind); }, " %9.0f");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 10000;
  const char* const packaged = argc > 3 ? argv[3] : nullptr;
  const int starts = argc > 4 ? std::atoi(argv[4]) : 300;
  const Contender program{KONWERTER_BINARY, {}, "0\r"};
  Contender floor{FLOOR_BINARY, {}, "q"};
  RunDialogue(program, &floor.arguments);

  std::vector<Contender> contenders{floor, program};
  std::vector<std::string> names{"floor", "program"};
  if (packaged != nullptr) {
    contenders.push_back({packaged, {}, "0\r"});
    names.emplace_back("package");
  }
  CompareStarts(contenders, names, 3, starts);
  std::printf("\n");

  Medians start;
  std::vector<Medians> first(kSteps.size()), again(kSteps.size());
  for (int run = 0; run < runs; ++run) {
    const DialogueTimes p = RunDialogue(program, nullptr);
    const DialogueTimes f = RunDialogue(floor, nullptr);
    start.Add(p.start, f.start);
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
      first[i].Add(p.first[i], f.first[i]);
      again[i].Add(p.again[i], f.again[i]);
    }
  }

  std::printf("Median of %d runs, milliseconds, the program and the floor in turn;\n", runs);
  std::printf("each step the first time in the process, and again\n");
  std::printf("%-36s %9s %9s %7s %9s %9s %7s\n", "step", "program", "floor", "ratio", "again", "floor",
              "ratio");
  std::printf("%-36s %9.3f %9.3f %7.2f\n", "start to the menu on screen", start.Program(), start.Floor(),
              start.Ratio());
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    std::printf("%-36s %9.3f %9.3f %7.2f %9.3f %9.3f %7.2f\n", kSteps[i].name.c_str(), first[i].Program(),
                first[i].Floor(), first[i].Ratio(), again[i].Program(), again[i].Floor(), again[i].Ratio());
  }

  Terminal terminal(program.program, program.arguments);
  terminal.WaitFor(kPrompt);
  terminal.Settle();
  terminal.Take();
  RunMenuCycles(terminal, 10);
  const long after_10 = ResidentKilobytes(terminal.pid());
  RunMenuCycles(terminal, cycles - 10);
  const long after_many = ResidentKilobytes(terminal.pid());
  std::printf("resident memory after 10 menu cycles: %ld kB, after %d: %ld kB\n", after_10, cycles,
              after_many);
  terminal.End(program.end);
  return 0;
}
