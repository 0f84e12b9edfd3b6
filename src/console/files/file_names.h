#pragma once

#include <string>

#include "console/files/file_calls.h"

/// The names beside a table file: its directory, the temporary names a
/// writer gives a new file there (the sixteen that the sweep looks at, then
/// names drawn at random, which nobody can take first), the link that puts
/// a file under a name, and the sweep of the temporaries that a dead writer
/// left: a writer holds its temporary locked while it has the name, so one
/// that nobody holds is a leftover, in whatever process namespace its
/// writer ran.

std::string DirectoryOf(const std::string& path);

/// So few that the sweep can look at each of them; where all are taken (by
/// other users, or by as many running exports), the writer goes on under
/// drawn names.
constexpr unsigned kTemporarySlots = 16;
/// Where even these are all taken, the export fails with EEXIST.
constexpr unsigned kDrawnTemporaryNames = 16;
constexpr unsigned kTemporaryNameTries = kTemporarySlots + kDrawnTemporaryNames;

/// The `try_number`-th temporary name of `path`: a slot the sweep looks at
/// below kTemporarySlots, a name drawn at random from there on.
std::string TemporaryName(const std::string& path, unsigned try_number);

/// Whether `name` names the file open as `fd` (its device and inode), a
/// link under it not followed.
bool NamesFile(FileCalls& calls, const std::string& name, int fd);

/// Links `from`, the file open as `fd`, under `to`, which no link
/// replaces: 0, or the link's error number. A link that reports EEXIST
/// though it was made (NFS, on a lost reply) is known by the file `to`
/// then names, and gives 0.
int LinkFile(FileCalls& calls, const std::string& from, const std::string& to, int fd);

/// Removes the temporaries of `path` that a dead writer of this user left
/// behind (a KILL between naming a new file and renaming it): only regular
/// files of the process's own user under the writer's exact names, in the
/// directory of `path`, that no live process holds. Found by looking the
/// names up, never by reading the directory. Nothing it fails to do stops an
/// export. Whether it removed any: one may have been a name of the table.
bool RemoveLeftTemporaries(FileCalls& calls, const std::string& path);
