#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "console/files/file_access.h"
#include "console/files/file_names.h"
#include "console/files/file_steps.h"

int SafeFileWriter::Open(const std::string& name) {
  Abandon();
  const FileOutcome outcome = ChoosePlan(name);
  if (!outcome.done()) Abandon();
  return outcome.ReportNumber();
}

// The one place where the way of writing is decided; Write and Close then
// carry out the plan.
FileOutcome SafeFileWriter::ChoosePlan(const std::string& name) {
  path_ = name;
  if (const FileOutcome resolved = ResolveLinks(calls_, path_); !resolved.done()) return resolved;
  bool shared = false;
  if (const FileOutcome looked = LookAtOld(shared); !looked.done()) return looked;
  if (has_old_ && !S_ISREG(old_.st_mode)) return PlanDirect();
  if (RemoveLeftTemporaries(calls_, path_) && has_old_) CountNamesAgain();  // only a regular file has them
  // In a shared directory a further name may be another user's hard link
  // to a file of this user's, planted there to take the table: such a
  // table is only ever replaced by a new file.
  may_write_in_place_ = has_old_ && !(shared && old_.st_nlink > 1);
  if (has_old_) {
    if (const FileOutcome opened = in_place_.Open(path_, old_); !opened.done()) return opened;
    if (old_.st_nlink > 1 && may_write_in_place_)
      return Plan(Way::kInPlace);  // a new file would part it from its other names
  }
  const FileOutcome created = new_file_.Open(path_, old_, in_place_.fd());
  if (created.RefusesNewFile() && may_write_in_place_)
    return Plan(Way::kInPlace);  // no new file may be made here
  return created.done() ? Plan(Way::kNewFile) : created;
}

// The old file, where there is one, and whether its directory is shared;
// another user's file or FIFO there is refused before any open.
FileOutcome SafeFileWriter::LookAtOld(bool& shared) {
  has_old_ = calls_.Stat(path_, old_) == 0;
  if (!has_old_) return errno == ENOENT ? FileOutcome::Done() : NamingFailed(errno);
  struct stat directory {};
  if (calls_.Stat(DirectoryOf(path_), directory) != 0) return NamingFailed(errno);
  if (!MayOpen(old_, directory)) return NamingFailed(EACCES);
  shared = IsShared(directory);
  return FileOutcome::Done();
}

// A leftover that the sweep removed may have been a second name of the
// table, which then has fewer names than it had at the look. Only the count
// is taken, and only from the same file: the rest was checked at the look.
void SafeFileWriter::CountNamesAgain() {
  struct stat now {};
  if (calls_.Stat(path_, now) == 0 && now.st_dev == old_.st_dev && now.st_ino == old_.st_ino)
    old_.st_nlink = now.st_nlink;
}

// Not a regular file (a device, a FIFO): nothing to keep, it is written directly.
FileOutcome SafeFileWriter::PlanDirect() {
  direct_fd_ = calls_.Open(path_, O_WRONLY | O_TRUNC | kExistingFileFlags);
  if (direct_fd_ < 0) return NamingFailed(errno);
  return Plan(Way::kDirect);
}

FileOutcome SafeFileWriter::Plan(Way way) {
  way_ = way;
  return FileOutcome::Done();
}

int SafeFileWriter::Write(std::string_view bytes) {
  if (way_ == Way::kNone) return FileOutcome::NotOpen().ReportNumber();
  if (way_ == Way::kInPlace || (way_ == Way::kNewFile && may_write_in_place_)) bytes_.append(bytes);
  if (way_ == Way::kDirect) return Store(calls_, direct_fd_, bytes).ReportNumber();
  return way_ == Way::kNewFile ? Store(calls_, new_file_.fd(), bytes).ReportNumber() : 0;
}

int SafeFileWriter::Close() {
  const FileOutcome outcome = way_ == Way::kNone ? FileOutcome::NotOpen() : CarryOutPlan();
  Abandon();
  return outcome.ReportNumber();
}

FileOutcome SafeFileWriter::CarryOutPlan() {
  switch (way_) {
    case Way::kDirect: return CloseFile(calls_, direct_fd_);
    case Way::kInPlace: return in_place_.Write(bytes_);
    case Way::kNewFile: return PutNewFileOrOldInPlace();
    case Way::kNone: break;
  }
  return FileOutcome::NotOpen();
}

// Found late, at Close: the new file may not take the old one's place (a
// sticky directory refuses the rename over the directory owner's file, an
// owner or attribute cannot be given to it). Then the old file is written
// in place, from the bytes kept in memory, while it still has the name.
FileOutcome SafeFileWriter::PutNewFileOrOldInPlace() {
  const FileOutcome outcome = new_file_.Close();
  const bool instead = outcome.RefusesNewFile() && may_write_in_place_ && new_file_.OldFileStillNamed();
  return instead ? in_place_.Write(bytes_) : outcome;
}

void SafeFileWriter::Abandon() {
  if (direct_fd_ >= 0) calls_.Close(direct_fd_);
  direct_fd_ = -1;
  in_place_.Abandon();
  new_file_.Abandon();
  way_ = Way::kNone;
  has_old_ = false;
  may_write_in_place_ = false;
  bytes_.clear();
}
