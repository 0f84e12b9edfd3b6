#include "console/files/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsOwnRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == geteuid(); }

// Opened without following a link or waiting, and locked: only then is it
// surely nobody's. It must still be the file under the name, since another
// export may have removed the leftover and made its own temporary there
// meanwhile; that one's writer holds it locked, and once this process holds
// the lock on the leftover, nobody else removes its name.
bool RemoveIfLeftOver(FileCalls& calls, const std::string& name) {
  struct stat named {};
  if (calls.LinkStatus(name, named) != 0 || !IsOwnRegularFile(named)) return false;
  // A temporary has its table's mode, which may let its user write it but
  // not read it; the lock needs the writing alone.
  const int access = (named.st_mode & S_IRUSR) != 0 ? O_RDWR : O_WRONLY;
  const int fd = calls.Open(name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  const bool removed = calls.Lock(fd) == 0 && calls.FileStatus(fd, opened) == 0 && IsOwnRegularFile(opened) &&
                       calls.LinkStatus(name, named) == 0 && SameFile(named, opened) &&
                       calls.Unlink(name) == 0;
  calls.Close(fd);
  return removed;
}

// 64 bits from the system's source: another user can neither guess the
// name nor make all of them.
std::string DrawnPart() {
  std::random_device source;
  const std::uint64_t drawn = (std::uint64_t{source()} << 32) | source();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(drawn));
  return std::string("r").append(hex);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Appended, not prepended: gcc 12 at -O3 takes the prepend for an overlapping
// copy (-Wrestrict) where there is none.
std::string TemporaryName(const std::string& path, unsigned try_number) {
  const std::string part = try_number < kTemporarySlots ? std::to_string(try_number) : DrawnPart();
  return DirectoryOf(path) + "/" + std::string(".").append(BaseNameOf(path)) + ".part-" + part;
}

bool NamesFile(FileCalls& calls, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return calls.LinkStatus(name, named) == 0 && calls.FileStatus(fd, opened) == 0 && SameFile(named, opened);
}

int LinkFile(FileCalls& calls, const std::string& from, const std::string& to, int fd) {
  if (calls.Link(from, to) == 0) return 0;
  const int error = errno;
  return error == EEXIST && NamesFile(calls, to, fd) ? 0 : error;
}

bool RemoveLeftTemporaries(FileCalls& calls, const std::string& path) {
  bool removed = false;
  for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
    removed = RemoveIfLeftOver(calls, TemporaryName(path, slot)) || removed;
  return removed;
}
