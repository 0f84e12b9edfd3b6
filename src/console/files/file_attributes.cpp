#include "console/files/file_attributes.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

FileOutcome NotKept(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kKeeping, os_error); }

// A value read by a call that gives its size when asked with none, asked
// again should it grow in between.
FileOutcome ReadWhole(const std::function<ssize_t(char* into, std::size_t size)>& read, std::string& value) {
  for (;;) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return NotKept(errno);
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return FileOutcome::Done();
    const ssize_t got = read(value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return FileOutcome::Done();
    }
    if (errno != ERANGE) return NotKept(errno);
  }
}

// A file system without extended attributes has none to keep.
FileOutcome AttributeNames(FileCalls& calls, int fd, std::vector<std::string>& names) {
  const auto list_names = [&](char* into, std::size_t size) {
    const ssize_t got = calls.ListAttributes(fd, into, size);
    return got < 0 && errno == ENOTSUP ? 0 : got;
  };
  std::string list;
  const FileOutcome read = ReadWhole(list_names, list);
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find('\0', start);
    names.push_back(list.substr(start, end - start));
    start = end == std::string::npos ? list.size() : end + 1;
  }
  return read;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// An attribute that the new file got from its directory (a default ACL)
// and the old file lacks would change who may read the table.
FileOutcome CopyExtendedAttributes(FileCalls& calls, int from, int to) {
  std::vector<std::string> wanted, present;
  if (FileOutcome listed = AttributeNames(calls, from, wanted); !listed.done()) return listed;
  if (FileOutcome listed = AttributeNames(calls, to, present); !listed.done()) return listed;
  for (const std::string& name : present) {
    if (!Contains(wanted, name) && calls.RemoveAttribute(to, name) != 0) return NotKept(errno);
  }
  for (const std::string& name : wanted) {
    std::string value;
    const auto get = [&](char* into, std::size_t size) { return calls.GetAttribute(from, name, into, size); };
    if (FileOutcome read = ReadWhole(get, value); !read.done()) return read;
    if (calls.SetAttribute(to, name, value) != 0) return NotKept(errno);
  }
  return FileOutcome::Done();
}

}  // namespace

// In this order: a change of owner may clear the set-id bits, and an ACL
// sets the group bits of the mode.
FileOutcome KeepAttributes(FileCalls& calls, int from, const struct stat& old, int to) {
  struct stat now {};
  if (calls.FileStatus(to, now) != 0) return NotKept(errno);
  const bool owned = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  if (!owned && calls.ChangeOwner(to, old.st_uid, old.st_gid) != 0) return NotKept(errno);
  if (FileOutcome copied = CopyExtendedAttributes(calls, from, to); !copied.done()) return copied;
  if (calls.ChangeMode(to, old.st_mode & 07777) != 0) return NotKept(errno);
  return FileOutcome::Done();
}

void RestoreMode(FileCalls& calls, int fd, mode_t mode) {
  struct stat now {};
  if (calls.FileStatus(fd, now) != 0 || (now.st_mode & 07777) == (mode & 07777)) return;
  calls.ChangeMode(fd, mode & 07777);
}
