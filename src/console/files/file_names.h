#pragma once

#include <string>

#include "console/files/file_calls.h"

// The names around a table file: its directory, and the few temporary
// names that the writer gives a new file beside it, ".<name>.part-<slot>".
// A writer holds a lock (FileCalls::Lock) on its temporary for as long as
// the temporary has the name, so a temporary that nobody holds locked was
// left by a writer that died, in whatever process namespace it ran.

std::string DirectoryOf(const std::string& path);

// So few that the sweep can look at each of them; where all are taken, an
// old table is written in place, and only an export with none fails, with
// EEXIST.
constexpr unsigned kTemporarySlots = 16;

std::string TemporaryName(const std::string& path, unsigned slot);

// Removes the temporaries of `path` that a dead writer of this user left
// behind (a KILL between naming a new file and renaming it): only regular
// files of the process's own user under the writer's exact names, in the
// directory of `path`, that no live process holds. Found by looking the
// names up, never by reading the directory. Nothing it fails to do stops an
// export.
void RemoveLeftTemporaries(FileCalls& calls, const std::string& path);
