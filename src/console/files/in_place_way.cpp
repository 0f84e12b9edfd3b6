#include "console/files/in_place_way.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "console/files/file_access.h"
#include "console/files/file_attributes.h"
#include "console/files/file_steps.h"
#include "console/handled_signals.h"

FileOutcome InPlaceWay::Open(const std::string& path, const struct stat& old) {
  mode_ = old.st_mode;
  fd_ = calls_.Open(path, O_RDWR | kExistingFileFlags);
  readable_ = fd_ >= 0;
  if (fd_ < 0 && errno == EACCES) fd_ = calls_.Open(path, O_WRONLY | kExistingFileFlags);
  return fd_ >= 0 ? FileOutcome::Done() : NamingFailed(errno);
}

// Once the cut is done the new table stands whole, and only its sync may
// still fail.
FileOutcome InPlaceWay::Write(std::string_view table) {
  table_ = table;
  if (const FileOutcome fits = CheckSizeLimit(); !fits.done()) return fits;
  if (const FileOutcome read = ReadOldContent(); !read.done()) return read;
  if (const FileOutcome replaced = ReplaceOldContent(); !replaced.done()) return replaced;
  if (const FileOutcome synced = Sync(calls_, fd_); !synced.done()) return synced;
  return CloseFile(calls_, fd_);
}

void InPlaceWay::Abandon() {
  if (fd_ >= 0) calls_.Close(fd_);
  fd_ = -1;
  table_ = {};
  old_bytes_.clear();
}

// The kernel counts no reserved room against the file size limit: a table
// past it would fail halfway through the overwrite.
FileOutcome InPlaceWay::CheckSizeLimit() const {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  if (limit.rlim_cur != RLIM_INFINITY && table_.size() > limit.rlim_cur) return StoringFailed(EFBIG);
  return FileOutcome::Done();
}

// The old bytes that the new table will cover; none where the table may be
// written but not read.
FileOutcome InPlaceWay::ReadOldContent() {
  struct stat now {};
  if (calls_.FileStatus(fd_, now) != 0) return StoringFailed(errno);
  old_size_ = now.st_size;
  old_bytes_.assign(readable_ ? std::min(static_cast<std::size_t>(old_size_), table_.size()) : 0, '\0');
  std::size_t got = 0;
  while (got < old_bytes_.size()) {
    const ssize_t read =
        calls_.ReadAt(fd_, old_bytes_.data() + got, old_bytes_.size() - got, static_cast<off_t>(got));
    if (read < 0) return StoringFailed(errno);
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  old_bytes_.resize(got);
  return FileOutcome::Done();
}

// With the ending signals held back, so that none lands between the first
// byte changed and the cut, or the old bytes written back.
FileOutcome InPlaceWay::ReplaceOldContent() {
  SignalsBlocked blocked;
  if (const FileOutcome room = MakeRoom(); !room.done()) return room;
  const FileOutcome replaced = OverwriteOld();
  if (!replaced.done()) {
    PutOldContentBack();
    return replaced;
  }
  RestoreMode(calls_, fd_, mode_);
  return FileOutcome::Done();
}

// Where the file system reserves no room, the file grows to the new size
// by the new table's own bytes past the old end, so that it never holds
// zeros; it is cut back to the old size should the disk be full.
FileOutcome InPlaceWay::MakeRoom() {
  const auto size = static_cast<off_t>(table_.size());
  if (size == 0 || calls_.Reserve(fd_, size) == 0) return FileOutcome::Done();
  if (errno != EOPNOTSUPP) return StoringFailed(errno);
  if (old_size_ >= size) return FileOutcome::Done();
  if (calls_.Seek(fd_, old_size_) < 0) return StoringFailed(errno);
  const FileOutcome grown = Store(calls_, fd_, table_.substr(static_cast<std::size_t>(old_size_)));
  if (!grown.done()) calls_.Truncate(fd_, old_size_);
  return grown;
}

FileOutcome InPlaceWay::OverwriteOld() {
  if (calls_.Seek(fd_, 0) < 0) return StoringFailed(errno);
  if (const FileOutcome stored = Store(calls_, fd_, table_); !stored.done()) return stored;
  if (calls_.Truncate(fd_, static_cast<off_t>(table_.size())) != 0) return StoringFailed(errno);
  return FileOutcome::Done();
}

// The failure that led here is the one reported; should this fail too, the
// table may be mixed.
void InPlaceWay::PutOldContentBack() {
  if (calls_.Seek(fd_, 0) >= 0) Store(calls_, fd_, old_bytes_);
  calls_.Truncate(fd_, old_size_);
}
