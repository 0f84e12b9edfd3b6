#pragma once

#include <string>

#include "console/files/file_calls.h"

// The names around a table file: its directory, and the temporary names
// that the writer gives a new file beside it: first the few that the sweep
// looks at, ".<name>.part-<slot>", then names drawn at random, which nobody
// can take before the writer does. A writer holds a lock (FileCalls::Lock)
// on its temporary for as long as the temporary has the name, so a
// temporary that nobody holds locked was left by a writer that died, in
// whatever process namespace it ran.

std::string DirectoryOf(const std::string& path);

// So few that the sweep can look at each of them; where all are taken (by
// other users, or by as many running exports), the writer goes on under
// drawn names.
constexpr unsigned kTemporarySlots = 16;
// Where even these are all taken, the export fails with EEXIST.
constexpr unsigned kDrawnTemporaryNames = 16;
constexpr unsigned kTemporaryNameTries = kTemporarySlots + kDrawnTemporaryNames;

// The `try_number`-th temporary name of `path`: a slot the sweep looks at
// below kTemporarySlots, a name drawn at random from there on.
std::string TemporaryName(const std::string& path, unsigned try_number);

// Removes the temporaries of `path` that a dead writer of this user left
// behind (a KILL between naming a new file and renaming it): only regular
// files of the process's own user under the writer's exact names, in the
// directory of `path`, that no live process holds. Found by looking the
// names up, never by reading the directory. Nothing it fails to do stops an
// export.
void RemoveLeftTemporaries(FileCalls& calls, const std::string& path);
