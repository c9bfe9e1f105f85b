// Removing files and folders through the one handle that was checked: a
// file or folder is opened once without following a link at its name,
// judged through that handle (what it is, how many names it has, where it
// really lies, what it holds) and deleted through the same handle, so that
// nothing can be swapped in between the check and the delete.
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {

// CreateFileA(DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES |
// FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ, OPEN_EXISTING,
// FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS): the file or
// folder at path itself (a link is opened, not followed), which others may
// read but not write, rename or delete while it is open. Null on failure
// (2 or 3 when nothing is there).
FileHandle OpenToRemove(const char* path);

// What an open file or folder is (GetFileInformationByHandle).
struct HeldFacts {
  uint32_t attributes;  // kAttributeDirectory, kAttributeReparsePoint, kAttributeReadOnly, ...
  uint32_t links;       // its names: more than one when it has hard links
  uint64_t size;
};

// Reads the facts of an open file or folder; false when they cannot be read.
bool ReadHeldFacts(FileHandle handle, HeldFacts* facts);

// SetFileInformationByHandle(FileBasicInfo) on a handle of OpenToRemove:
// gives the file attributes (kAttributeNormal for none), leaving its times.
bool SetHeldAttributes(FileHandle handle, uint32_t attributes);

// SetFileInformationByHandle(FileDispositionInfo) on a handle of
// OpenToRemove, then closes it: the file or empty folder that handle holds
// goes. The handle is closed in every case. False, with the reason as the
// last error code (145 for a folder that is not empty, 5 for a read-only
// file or a running program), when it could not be marked.
bool DeleteByHandle(FileHandle handle);

// The id of this process (GetCurrentProcessId).
uint32_t CurrentProcessId();

// A process another one waits for; null means none.
using WatchedProcess = void*;

// OpenProcess(SYNCHRONIZE) on the process with id; null when it has ended or
// cannot be opened.
WatchedProcess WatchProcess(uint32_t id);

// Waits up to milliseconds for the watched process to end, then closes its
// handle; true when it has ended.
bool AwaitWatchedEnd(WatchedProcess process, uint32_t milliseconds);

// GetExitCodeProcess's code of a program still running (STILL_ACTIVE).
constexpr uint32_t kStillRunning = 259;

// The path of the program a shell link's bytes (a .lnk file's whole
// content) lead to, read by the shell's own parser from memory
// (IPersistStream::Load on a stream over bytes, IShellLinkA::GetPath): the
// bytes that were read through a checked handle, never the file again by
// its path. False when they are no shell link or name no path. Needs COM.
bool ShellLinkTargetOf(const Text& bytes, Text* target);

}  // namespace platform
