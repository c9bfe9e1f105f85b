// Files in the system folder that other programs may use too, counted as
// Windows counts shared files: under the key
//   HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs
// a DWORD value per file, named by its full path, holds how many installed
// programs use it. A program adds one when it
// installs the file and takes one away when it is removed; the file goes
// when nobody counts it any more.
#pragma once

#include <stdint.h>

// The key of the counts, below HKLM, in the process's registry view.
extern const char kSharedDllsKey[];

// The count a shared file gets when we install it. counted: an earlier
// installation of ours counted it already (our record says so), so we hold
// our one reference and a reinstallation adds none; existed: the file was
// there before this installation wrote it; hasCount and count: the value as
// it is. A file that was there uncounted is taken as used by one program
// already, so that removing ours never takes it away.
uint32_t SharedCountAfterInstall(bool counted, bool existed, bool hasCount, uint32_t count);

// What removing our installation does with a shared file's count.
struct SharedRelease {
  bool writeCount;   // store count
  uint32_t count;    // the count that remains, when writeCount
  bool deleteValue;  // nobody counts it any more: the value goes
  bool removeFile;   // and so does the file
};

// The release of our reference. preexisting: the file was there before our
// first installation, so it is never removed; hasCount and count: the value
// as it is. A missing value (or 0) means we cannot tell who uses the file:
// it stays, and the count is left alone.
SharedRelease SharedCountAfterUninstall(bool preexisting, bool hasCount, uint32_t count);

// Reads the count of path: what SharedCountAfterInstall makes of it, the
// count to store.
uint32_t PlanSharedReference(const char* path, bool counted, bool existed);

// Reads the count of path: what SharedCountAfterUninstall decides for it.
SharedRelease PlanSharedRelease(const char* path, bool preexisting);

// Writes or deletes the count of path as release says (after the file
// itself has gone, when it goes). False, with the registry's error as the
// last error, when that fails.
bool StoreSharedRelease(const char* path, const SharedRelease& release);
