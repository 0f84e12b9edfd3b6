#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "console/files/file_calls.h"
#include "console/files/file_writer.h"
#include "console/files/in_place_way.h"
#include "console/files/new_file_way.h"
#include "console/files/outcome.h"

/// The table file writer: Open chooses once how the file is written, Write
/// and Close carry that out, so that a failure or a signal leaves the old
/// table whole and nothing else. What it promises: doc/table-files.md.
class SafeFileWriter final : public FileWriter {
 public:
  explicit SafeFileWriter(FileCalls& calls = FileCalls::Real())
      : calls_(calls), in_place_(calls), new_file_(calls) {}
  ~SafeFileWriter() override { Abandon(); }
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  int Open(const std::string& name) override;
  int Write(std::string_view bytes) override;
  int Close() override;
  void Abandon() override;

 private:
  enum class Way { kNone, kDirect, kNewFile, kInPlace };

  FileOutcome ChoosePlan(const std::string& name);
  FileOutcome LookAtOld(bool& shared);
  void CountNamesAgain();
  FileOutcome PlanDirect();
  FileOutcome Plan(Way way);
  FileOutcome CarryOutPlan();
  FileOutcome PutNewFileOrOldInPlace();

  FileCalls& calls_;
  Way way_ = Way::kNone;
  std::string path_;    // the file's own path, links resolved
  struct stat old_ {};  // the old file, where there is one
  bool has_old_ = false;
  bool may_write_in_place_ = false;  // where the new file cannot take the old one's place
  int direct_fd_ = -1;               // the device or FIFO written directly
  InPlaceWay in_place_;              // holds the old file open from the choice on
  NewFileWay new_file_;
  std::string bytes_;  // all that was written, where the old file may be written in place
};
