#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "short_text.h"

// A named text file open for writing, with its 256-byte output buffer.
struct TextFile {
  ShortText name;
  bool open = false;
  int handle = -1;
  std::array<char, 256> buffer{};
  std::size_t buffered = 0;
};

// What the text-file services need of the file system. Each call gives 0,
// or the error number that the failure report shows.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a file for writing afresh under `name`.
  virtual int Begin(const std::string& name, int& handle) = 0;
  virtual int Store(int handle, std::string_view bytes) = 0;
  // Closes the file; its content is in place under its name from now on.
  virtual int Finish(int handle) = 0;
  // Drops a file that will not be finished.
  virtual void Abandon(int handle) = 0;
};

struct FileStatus {
  bool regular = false;
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
};

// The operating system's file calls; each gives its result or -errno.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // 0 with the link's target when `path` is a symbolic link.
  virtual int LinkTarget(const std::string& path, std::string& target) = 0;
  virtual int Status(const std::string& path, FileStatus& status) = 0;
  virtual int OpenForWriting(const std::string& path, bool truncate) = 0;
  // Creates a file that must not exist yet, with the usual permissions.
  virtual int CreateNew(const std::string& path) = 0;
  // Gives the file the owner, group and permission bits of `status`, as far
  // as this process may.
  virtual int CopyAttributes(int fd, const FileStatus& status) = 0;
  virtual long Write(int fd, std::string_view bytes) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int ProcessId() = 0;
};

class PosixFileOps final : public FileOps {
 public:
  int LinkTarget(const std::string& path, std::string& target) override;
  int Status(const std::string& path, FileStatus& status) override;
  int OpenForWriting(const std::string& path, bool truncate) override;
  int CreateNew(const std::string& path) override;
  int CopyAttributes(int fd, const FileStatus& status) override;
  long Write(int fd, std::string_view bytes) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int ProcessId() override;
};

// Writes a regular file beside its old version and puts it in place only
// when it is complete, so a failed write never leaves a truncated table and
// never loses the old one. Devices and FIFOs are written directly. One file
// is open at a time.
class ReplacingFileSystem final : public FileSystem {
 public:
  explicit ReplacingFileSystem(FileOps& ops) : ops_(ops) {}
  int Begin(const std::string& name, int& handle) override;
  int Store(int handle, std::string_view bytes) override;
  int Finish(int handle) override;
  void Abandon(int handle) override;

 private:
  int ResolveLinks(std::string& path);
  int BeginReplacing(const std::string& path, const FileStatus* old);
  void Discard();

  FileOps& ops_;
  int fd_ = -1;
  std::string final_path_;
  std::string temp_path_;  // empty when written directly
  unsigned temp_counter_ = 0;
};

// The error number for a refused create, from the operating system's.
int CreateErrorNumber(int os_error);

// Removes the file of an unfinished export; safe to call from a signal handler.
void RemoveUnfinishedFile();
