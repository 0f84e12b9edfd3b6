/*
 * Runs a write, sync or close through the caller's FileCalls and, when it fails, keeps errno in a
 * storing-stage outcome.
 */
#include "console/files/file_steps.h"

#include <cerrno>

#include "console/write_all.h"

FileOutcome Store(FileCalls& calls, int fd, std::string_view bytes) {
  const auto write = [&calls](int to, const void* data, std::size_t size) {
    return calls.Write(to, data, size);
  };
  return WriteAll(fd, bytes, write) ? FileOutcome::Done() : StoringFailed(errno);
}

FileOutcome Sync(FileCalls& calls, int fd) {
  return calls.Sync(fd) == 0 ? FileOutcome::Done() : StoringFailed(errno);
}

FileOutcome CloseFile(FileCalls& calls, int& fd) {
  const int closed = calls.Close(fd);
  // Cleared even after a failed close, so that no later Abandon closes a reused descriptor number.
  fd = -1;
  return closed == 0 ? FileOutcome::Done() : StoringFailed(errno);
}
