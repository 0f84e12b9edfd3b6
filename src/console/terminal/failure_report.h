#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The failure report and the failure stop's way out. The calls are read
/// from the program's own memory, so no file is needed to name them.

// "Runtime error N at 0x..." with the place, then the place again and the
// calls around it, one per line, then an empty line. Addresses are given
// relative to where the program was loaded.
std::string FailureReport(int error, std::uintptr_t place, const std::vector<std::uintptr_t>& callers);

// The program's own code addresses of `place` and of the calls that led to
// it, relative to the load address, so that addr2line can name their lines.
std::vector<std::uintptr_t> TraceFrom(const void* place);

// The failure stop's way out: the terminal restored first, then the report
// for `error` found at `place` on standard output, then the end of the
// program with the error's low 8 bits as its status.
[[noreturn]] void FailureExit(int error, const void* place);
