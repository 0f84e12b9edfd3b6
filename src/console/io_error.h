#pragma once

/// Error numbers of the failure report that are the program's own; every
/// other one is the operating system's number for the refused call.
namespace io_error {
constexpr int kReadFailed = 100;
constexpr int kShortWrite = 101;
constexpr int kFileNotOpen = 103;
constexpr int kWriteProtected = 150;
constexpr int kNotReady = 152;
constexpr int kSharingViolation = 5;
}  // namespace io_error
