#pragma once

#include <sys/stat.h>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"

/// Gives the new file `to` what the old file `from` (described by `old`)
/// has: its owner and group, its extended attributes and no others (the ACL
/// is one of them), and its mode. Fails with the stage kKeeping where the
/// process may not give it one of them.
FileOutcome KeepAttributes(FileCalls& calls, int from, const struct stat& old, int to);

/// After the old file is written in place: sets back the set-id bits that
/// the kernel cleared at the write, where the process may set them (its own
/// file, or as root); on another user's file they stay cleared.
void RestoreMode(FileCalls& calls, int fd, mode_t mode);
