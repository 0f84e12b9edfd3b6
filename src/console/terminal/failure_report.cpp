#include "console/terminal/failure_report.h"

#include <elf.h>
#include <termios.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdio>

#include "console/terminal/signals.h"
#include "console/write_all.h"

// Where the linker put the program's own ELF header and the end of its code.
extern "C" const Elf64_Ehdr __ehdr_start;
extern "C" const char etext[];

namespace {

std::string Hex8(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

bool InProgram(std::uintptr_t address) {
  return address >= reinterpret_cast<std::uintptr_t>(&__ehdr_start) &&
         address < reinterpret_cast<std::uintptr_t>(etext);
}

// The load base to subtract: where the program was loaded for
// position-independent code, 0 for a program linked at a fixed address.
std::uintptr_t LoadBase() {
  return __ehdr_start.e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(&__ehdr_start) : 0;
}

// The return addresses of the active calls, innermost first. The unwinder
// is the one linked with the program and reads the call frames from its
// memory, so it works when no descriptor is left for opening a file.
struct Frames {
  std::uintptr_t address[64];
  int count = 0;
};

_Unwind_Reason_Code KeepFrame(_Unwind_Context* context, void* frames_pointer) {
  Frames& frames = *static_cast<Frames*>(frames_pointer);
  if (frames.count == 64) return _URC_END_OF_STACK;
  frames.address[frames.count++] = _Unwind_GetIP(context);
  return _URC_NO_REASON;
}

}  // namespace

std::string FailureReport(int error, std::uintptr_t place, const std::vector<std::uintptr_t>& callers) {
  std::string report = "Runtime error " + std::to_string(error) + " at 0x" + Hex8(place) + "\n";
  for (std::uintptr_t address : callers) report += "  0x" + Hex8(address) + "\n";
  return report + "\n";
}

std::vector<std::uintptr_t> TraceFrom(const void* place) {
  const auto place_address = reinterpret_cast<std::uintptr_t>(place);
  if (!InProgram(place_address)) return {place_address};
  Frames frames;
  _Unwind_Backtrace(KeepFrame, &frames);
  int first = 0;
  while (first < frames.count && frames.address[first] != place_address) ++first;
  if (first == frames.count) first = 0;
  // Return addresses point after the call; one byte back names the call itself.
  const std::uintptr_t base = LoadBase();
  std::vector<std::uintptr_t> trace{place_address - 1 - base};
  for (int i = first + 1; i < frames.count && InProgram(frames.address[i]); ++i) {
    trace.push_back(frames.address[i] - 1 - base);
  }
  return trace;
}

void FailureExit(int error, const void* place) {
  RestoreTerminal(TCSADRAIN);
  const std::vector<std::uintptr_t> trace = TraceFrom(place);
  WriteAll(STDOUT_FILENO, FailureReport(error, trace.front(), trace));
  _exit(error & 0xFF);
}
