// Times each export into the current directory against the floor: the same
// bytes written to a file in one write. Counts the writes of an export.
// Then times the export of tabela.txt over an old table in an empty
// directory and in one of 100,000 other names, the two in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/files/safe_file_writer.h"
#include "export/table_export.h"
#include "support/fake_console.h"

namespace {

using Clock = std::chrono::steady_clock;

// The real calls, with the file writes counted.
class CountingCalls final : public FileCalls {
 public:
  int writes = 0;

 protected:
  int Refusal(FileCall call) override {
    if (call == FileCall::kWrite) ++writes;
    return 0;
  }
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteOnce(const char* path, const std::string& bytes) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  [[maybe_unused]] ssize_t ignored = write(fd, bytes.data(), bytes.size());
  close(fd);
}

void Measure(const char* name, void (*exporter)(Console&), int runs) {
  CountingCalls calls;
  SafeFileWriter files(calls);
  std::vector<double> export_times, floor_times;
  for (int run = 0; run < runs; ++run) {
    FakeConsole console(files);
    console.Type("T");
    console.ReadText(1);
    calls.writes = 0;
    const Clock::time_point start = Clock::now();
    exporter(console);
    export_times.push_back(Milliseconds(Clock::now() - start));
  }
  const int writes = calls.writes;
  const std::string bytes = Read(name);
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    WriteOnce("floor.txt", bytes);
    floor_times.push_back(Milliseconds(Clock::now() - start));
  }
  unlink("floor.txt");
  std::printf("%-12s %6zu bytes %3d writes   export %8.3f ms   floor %8.3f ms   ratio %6.2f\n", name,
              bytes.size(), writes, Median(export_times), Median(floor_times),
              Median(export_times) / Median(floor_times));
}

constexpr int kCrowd = 100000;

// A directory under the current one, with `files` files besides an old
// table, all of them on the disk before the timing starts.
std::string MakeDirectory(const char* name, int files) {
  const std::string path = std::filesystem::absolute(name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directory(path);
  for (int i = 0; i < files; ++i)
    close(open((path + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644));
  WriteOnce((path + "/tabela.txt").c_str(), "old table");
  sync();
  return path;
}

double TimeExportIn(const std::string& directory, SafeFileWriter& files) {
  if (chdir(directory.c_str()) != 0) return 0;
  FakeConsole console(files);
  console.Type("T");
  console.ReadText(1);
  const Clock::time_point start = Clock::now();
  ExportByteTable(console);
  return Milliseconds(Clock::now() - start);
}

void MeasureCrowdedDirectory(int runs) {
  const std::string here = std::filesystem::current_path();
  const std::string empty = MakeDirectory("bench-empty", 0);
  const std::string crowded = MakeDirectory("bench-crowded", kCrowd);
  SafeFileWriter files;
  std::vector<double> empty_times, crowded_times;
  for (int run = 0; run < runs; ++run) {
    empty_times.push_back(TimeExportIn(empty, files));
    crowded_times.push_back(TimeExportIn(crowded, files));
  }
  if (chdir(here.c_str()) != 0) return;
  std::filesystem::remove_all(empty);
  std::filesystem::remove_all(crowded);
  std::printf(
      "tabela.txt over an old table, in turn: empty directory %8.3f ms   %d names %8.3f ms   ratio %6.2f\n",
      Median(empty_times), kCrowd, Median(crowded_times), Median(crowded_times) / Median(empty_times));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  std::printf("Median of %d exports into the current directory\n", runs);
  Measure("tabela.txt", ExportByteTable, runs);
  Measure("tabela2.txt", ExportNegativeTable, runs);
  MeasureCrowdedDirectory(runs);
  return 0;
}
