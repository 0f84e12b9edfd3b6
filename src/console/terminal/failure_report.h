#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "Runtime error N at 0x..." with the place, then the place again and the
// calls around it, one per line, then an empty line. Addresses are given
// relative to where the program was loaded.
std::string FailureReport(int error, std::uintptr_t place, const std::vector<std::uintptr_t>& callers);

// The program's own code addresses of `place` and of the calls that led to
// it, relative to the load address, so that addr2line can name their lines.
std::vector<std::uintptr_t> TraceFrom(const void* place);
