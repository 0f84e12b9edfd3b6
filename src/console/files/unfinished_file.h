#pragma once

/// The name of a table file that exists but is not finished yet, so that a
/// signal ending the program removes it instead of leaving half a table.
/// Record it before the name is made and forget it once the file is
/// complete, both inside a `SignalsBlocked` that also holds the call making
/// or renaming it.
void RecordUnfinishedFile(const char* path);
void ForgetUnfinishedFile();
/// Safe in a signal handler.
void RemoveUnfinishedFile();
