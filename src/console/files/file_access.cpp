#include "console/files/file_access.h"

#include <unistd.h>

#include <cerrno>

#include "console/files/file_names.h"

namespace {

constexpr int kLinkHops = 40;

// Whether the kernel, guarding links in shared directories, would let this
// process follow `link`, a link in `directory`: in a shared directory, only
// a link of the process's own user or of the directory's owner.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  return !IsShared(directory) || IsOwnOrDirectoryOwners(link, directory);
}

// Fails as the kernel fails such a link: EACCES.
FileOutcome CheckLinkMayBeFollowed(FileCalls& calls, const std::string& path) {
  struct stat link {};
  struct stat directory {};
  if (calls.LinkStatus(path, link) != 0 || calls.Stat(DirectoryOf(path), directory) != 0)
    return NamingFailed(errno);
  return MayFollow(link, directory) ? FileOutcome::Done() : NamingFailed(EACCES);
}

}  // namespace

// Other users may put names there that this process must not take for its own.
bool IsShared(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

bool IsOwnOrDirectoryOwners(const struct stat& file, const struct stat& directory) {
  return file.st_uid == geteuid() || file.st_uid == directory.st_uid;
}

// As the kernel guards regular files and FIFOs in shared directories:
// another user's file there may have been put under the name to take the
// table, and their FIFO would wait for a reader they control.
bool MayOpen(const struct stat& file, const struct stat& directory) {
  const bool guarded = S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode);
  return !guarded || !IsShared(directory) || IsOwnOrDirectoryOwners(file, directory);
}

// So that a link keeps pointing at the file it named, and nobody else's
// link in a shared directory steers the table onto a file of this user's.
// The directories on a target's way are the kernel's to follow.
FileOutcome ResolveLinks(FileCalls& calls, std::string& path) {
  for (int followed = 0;; ++followed) {
    char target[4096];
    const ssize_t length = calls.ReadLink(path, target, sizeof target);
    if (length < 0) return FileOutcome::Done();
    if (followed == kLinkHops) return NamingFailed(ELOOP);  // as many as the kernel follows, and one more
    if (static_cast<std::size_t>(length) == sizeof target) return NamingFailed(ENAMETOOLONG);
    if (const FileOutcome allowed = CheckLinkMayBeFollowed(calls, path); !allowed.done()) return allowed;
    const std::string link(target, static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : DirectoryOf(path) + "/" + link;
  }
}
