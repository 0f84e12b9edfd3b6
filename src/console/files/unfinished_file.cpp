// Rule: read by RemoveUnfinishedFile in the ending handlers. Rewritten
// only while the handled signals are blocked (SignalsBlocked), so a
// handler sees a whole name or none.
#include "console/files/unfinished_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

char g_unfinished_path[4096];

}  // namespace

void RecordUnfinishedFile(const char* path) {
  const std::size_t length = std::min(std::strlen(path), sizeof g_unfinished_path - 1);
  std::memcpy(g_unfinished_path, path, length);
  g_unfinished_path[length] = '\0';
}

void ForgetUnfinishedFile() { g_unfinished_path[0] = '\0'; }

void RemoveUnfinishedFile() {
  const int saved_errno = errno;
  if (g_unfinished_path[0] != '\0') unlink(g_unfinished_path);
  g_unfinished_path[0] = '\0';
  errno = saved_errno;
}
