// The application's entry in Windows' list of installed programs (Apps,
// Programs and Features): one key of ours below
// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall, in the process's
// registry view (the 32-bit one for the 32-bit product on 64-bit Windows).
#pragma once

#include <stdint.h>

#include "common/text.h"

// The entry's key below HKLM.
extern const char kUninstallKey[];

// One value of the entry: a text (REG_SZ, GBK) or a number (REG_DWORD).
struct EntryValue {
  const char* name;
  bool number;
  Text text;        // when a text
  uint32_t value;   // when a number
};

constexpr int kEntryValueCount = 12;

// The date an installation was made.
struct InstallDate {
  int year, month, day;
};

// The entry of an installation into installDir (ending with "\"), holding
// installedBytes of ours, made on date: name, version, publisher, where it
// lies, its icon (the application's program), how to remove it (the
// uninstaller, quoted; quietly with /S), its size in KB (rounded up), the
// date as yyyymmdd, and that it can be neither modified nor repaired.
void DescribeUninstallEntry(const Text& installDir, uint64_t installedBytes, InstallDate date,
                            EntryValue (&values)[kEntryValueCount]);

// Writes the entry's values (the key made when missing). False at the first
// value that cannot be written, with the registry's error as the last error.
bool WriteUninstallEntry(const EntryValue (&values)[kEntryValueCount]);

// Removes the entry's key. True when it is gone, also when it was not there.
bool RemoveUninstallEntry();

// True when the entry, as it is now, lists the installation in installDir
// (ending with "\"), or names no place (it cannot tell): a later
// installation into another folder takes the one entry over, and the
// removal of the earlier one must then leave it listed.
bool UninstallEntryListsInstallation(const Text& installDir);

// The install directory (ending with "\") of the installation the entry
// lists, when its uninstaller is there: an installation that can be
// removed. "" when there is none.
Text ListedInstallDirectory();

// True when Windows lists the program at all (the entry's key exists).
bool UninstallEntryExists();
