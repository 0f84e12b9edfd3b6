#include "console/terminal/failure_report.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console/terminal/signals.h"
#include "console/write_all.h"

namespace {

std::string Hex8(std::uintptr_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(value));
  return text;
}

// The load base to subtract: the module's base for position-independent
// code, 0 for a program linked at a fixed address.
bool ModuleOf(const void* address, const void*& module, std::uintptr_t& base) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return false;
  module = info.dli_fbase;
  const auto* header = static_cast<const Elf64_Ehdr*>(info.dli_fbase);
  base = header->e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(info.dli_fbase) : 0;
  return true;
}

}  // namespace

std::string FailureReport(int error, std::uintptr_t place, const std::vector<std::uintptr_t>& callers) {
  std::string report = "Runtime error " + std::to_string(error) + " at 0x" + Hex8(place) + "\n";
  for (std::uintptr_t address : callers) report += "  0x" + Hex8(address) + "\n";
  return report + "\n";
}

std::vector<std::uintptr_t> TraceFrom(const void* place) {
  const void* program = nullptr;
  std::uintptr_t base = 0;
  if (!ModuleOf(place, program, base)) return {reinterpret_cast<std::uintptr_t>(place)};
  void* frames[64];
  const int count = backtrace(frames, 64);
  int first = 0;
  while (first < count && frames[first] != place) ++first;
  if (first == count) first = 0;
  // Return addresses point after the call; one byte back names the call itself.
  std::vector<std::uintptr_t> trace{reinterpret_cast<std::uintptr_t>(place) - 1 - base};
  for (int i = first + 1; i < count; ++i) {
    const void* module = nullptr;
    std::uintptr_t frame_base = 0;
    if (!ModuleOf(frames[i], module, frame_base) || module != program) break;
    trace.push_back(reinterpret_cast<std::uintptr_t>(frames[i]) - 1 - base);
  }
  return trace;
}

void FailureExit(int error, const void* place) {
  RestoreTerminal(TCSADRAIN);
  const std::vector<std::uintptr_t> trace = TraceFrom(place);
  WriteAll(STDOUT_FILENO, FailureReport(error, trace.front(), trace));
  _exit(error & 0xFF);
}
