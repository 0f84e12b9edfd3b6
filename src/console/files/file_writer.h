#pragma once

#include <string>
#include <string_view>

/// How the text-file services reach the disk: one file at a time, opened,
/// written, then closed into place or abandoned. Each call gives 0 or the
/// error number that the failure report shows.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  /// Opens `name` for writing afresh: its old content will be gone.
  virtual int Open(const std::string& name) = 0;
  virtual int Write(std::string_view bytes) = 0;
  /// The file holds exactly what was written once this gives 0.
  virtual int Close() = 0;
  /// Drops a file that will not be finished.
  virtual void Abandon() = 0;
};
