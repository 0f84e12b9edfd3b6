#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"

/// Which links the writer follows and which files it opens: as the kernel
/// guards them in a sticky directory that anyone may write, whatever the
/// system's setting and for root too, so that nobody else's name there
/// steers the table onto another file or waits on a FIFO they read.

/// Opens an existing file without following a link: a link planted under
/// the name since it was resolved fails the open instead.
constexpr int kExistingFileFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

/// A sticky directory that anyone may write, as /tmp.
bool IsShared(const struct stat& directory);
/// A name there that nobody else may take away or put back.
bool IsOwnOrDirectoryOwners(const struct stat& file, const struct stat& directory);
/// Whether the file `file` in `directory` may be opened for the table.
bool MayOpen(const struct stat& file, const struct stat& directory);
/// Follows every symbolic link on the last part of `path`, each only where
/// the kernel would: Done and `path` the file's own, or the kernel's error.
FileOutcome ResolveLinks(FileCalls& calls, std::string& path);
