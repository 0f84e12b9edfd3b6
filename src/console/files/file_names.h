#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "console/files/file_calls.h"

// The names around a table file: its directory, the temporary names that
// the writer gives a new file beside it, ".<name>.<process id>-<number>",
// and those that a process which no longer runs left behind.

std::string DirectoryOf(const std::string& path);

std::string TemporaryName(const std::string& path, pid_t process, unsigned number);

// The process that made `entry`, a name in the directory of `path`, where
// it is one of the temporary names of `path`.
std::optional<pid_t> TemporaryNameOwner(const std::string& path, const std::string& entry);

// Removes the temporary names of `path` whose process no longer runs on
// this machine (a KILL between naming a new file and renaming it), and
// never one whose process may still finish it. Nothing it fails to do
// stops an export.
void RemoveLeftTemporaries(FileCalls& calls, const std::string& path);
