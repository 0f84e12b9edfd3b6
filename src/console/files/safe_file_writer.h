#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "console/files/file_writer.h"

// The system calls that the writer makes, as the C library has them; a
// test replaces one to make it fail.
struct FileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* bytes, size_t count)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> link;  // follows the first name
  std::function<int(const char* from, const char* to)> rename;

  static FileCalls Real();
};

// Writes a regular file so that no named file exists until the new one is
// complete: the content goes into an unnamed file in the target's
// directory, which is given its name over the old one in one step. So a
// failure, or a signal at any moment, leaves the old file as it was and
// nothing else. Where the new file cannot be put in place but the old one
// may be written (a directory that refuses new files, a rename refused by a
// sticky directory, a file with further hard links) the old file is
// emptied and written in place, keeping its links, owner and mode.
// Devices and FIFOs are written directly.
class SafeFileWriter final : public FileWriter {
 public:
  explicit SafeFileWriter(FileCalls calls = FileCalls::Real()) : calls_(std::move(calls)) {}
  ~SafeFileWriter() override { Abandon(); }

  int Open(const std::string& name) override;
  int Write(std::string_view bytes) override;
  int Close() override;
  void Abandon() override;

 private:
  enum class Way { kNone, kDirect, kInPlace, kUnnamed, kNamed };

  int OpenRegular();
  int OpenNew();
  int MakeTemporary(const std::function<bool(const char* name)>& make);
  int OpenNamedTemporary();
  int OpenInPlace();
  int WriteTo(int fd, std::string_view bytes);
  int SyncAndClose(int& fd);
  int PutInPlace();
  int NameTheNewFile();
  int CopyIntoOld();
  void KeepOldAttributes(int fd);
  void CloseAll();

  FileCalls calls_;
  Way way_ = Way::kNone;
  std::string path_;       // the file's own path, links resolved
  std::string temporary_;  // the new file's name until it is renamed
  struct stat old_ {};     // the old file, where there is one
  bool has_old_ = false;
  int fd_ = -1;      // where the bytes go
  int old_fd_ = -1;  // the old file, open for writing
  unsigned counter_ = 0;
};

// The error number for a refused create, from the operating system's.
int CreateErrorNumber(int os_error);
