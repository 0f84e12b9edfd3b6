/*
 * Sorts failures by stage: RefusesNewFile tells whether writing in place may stand in for a new
 * file, and ReportNumber turns stage and errno into the one number reported.
 */
#include "console/files/outcome.h"

#include <cerrno>

#include "console/io_error.h"

bool FileOutcome::RefusesNewFile() const {
  if (stage_ == Stage::kKeeping) return true;
  // Not EEXIST: names that others made never close the new file's way.
  return stage_ == Stage::kNaming && (os_error_ == EACCES || os_error_ == EPERM);
}

int FileOutcome::ReportNumber() const {
  switch (stage_) {
    case Stage::kDone: return 0;
    case Stage::kNaming:
    case Stage::kKeeping: return ReportNumberOfSystemError(os_error_);
    // The errno is dropped here: a full disk's ENOSPC and a failed sync's EIO both give
    // kShortWrite.
    case Stage::kStoring: return io_error::kShortWrite;
    case Stage::kNotOpen: return io_error::kFileNotOpen;
  }
  return io_error::kShortWrite;
}

FileOutcome NamingFailed(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kNaming, os_error); }

FileOutcome StoringFailed(int os_error) {
  return FileOutcome::Failed(FileOutcome::Stage::kStoring, os_error);
}

int ReportNumberOfSystemError(int os_error) {
  switch (os_error) {
    case EROFS: return io_error::kWriteProtected;
    case ENOMEDIUM: return io_error::kNotReady;
    case ETXTBSY:
    case EBUSY: return io_error::kSharingViolation;
    // So EACCES from a refused open is reported as EACCES itself.
    default: return os_error;
  }
}
