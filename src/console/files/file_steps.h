#pragma once

#include <string_view>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"

/// The calls on an open file that every way of writing makes, each as a
/// FileOutcome of the storing stage.

/// All of `bytes` written to `fd`, however many writes that takes.
FileOutcome Store(FileCalls& calls, int fd, std::string_view bytes);
FileOutcome Sync(FileCalls& calls, int fd);
/// Closes `fd` and sets it to -1, whatever the close gives.
FileOutcome CloseFile(FileCalls& calls, int& fd);
