// What an installation leaves for its removal and for Windows' list of
// programs: the uninstaller and its record in the install directory, the
// shared files' counts and the uninstall entry. Observed in three moments of
// the install sequence; written only when everything else has succeeded.
#pragma once

#include "common/text.h"
#include "install/install_report.h"
#include "payload/archive.h"

// Before the installation changes anything: reads the record of an earlier
// installation of ours in installDir (ending with "\"), when there is one,
// and notes whether the shared files in the system folder and the ODBC
// driver's key are there already.
void NoteMachineBeforeInstall(const Text& installDir);

// For the extraction over an earlier installation of ours: keeps every file
// its record lists that has changed since (a database after a day of work,
// edited settings), logging each; null when there was no earlier
// installation, so that everything is replaced.
const ExtractFilter* ChangedFilesFilter();

// After the application archive at archivePath has been extracted: its files
// (size and CRC-32 from the archive's directory, which the extraction has
// checked) and folders become the installed ones. False, with *failure
// saying why, when the archive's directory cannot be read.
bool NoteInstalledArchive(const char* archivePath, InstallFailure* failure);

// The last step of a successful installation into installDir: writes the
// uninstaller and its record there as files only administrators may change,
// counts the shared files that are ours,
// and writes the uninstall entry, logging each. False at the first that
// fails, with *failure saying what and why; nothing that follows is done.
bool RecordInstallation(const Text& installDir, InstallFailure* failure);
