// What an installation leaves for its removal and for Windows' list of
// programs: the uninstaller and its record in the install directory, the
// shared files' counts and the uninstall entry. Observed in three moments of
// the install sequence; written only when everything else has succeeded.
#pragma once

#include "common/text.h"
#include "install/install_report.h"
#include "install/installed_files.h"
#include "payload/archive.h"

// Before the installation changes anything: reads the record of an earlier
// installation of ours in installDir (ending with "\"), when there is one,
// and notes whether the shared files in the system folder and the ODBC
// driver's key are there already.
void NoteMachineBeforeInstall(const Text& installDir);

// For the extraction: what becomes of the archive's file entry in the
// install directory, by the one rule for whose a file is (ChooseForInstall)
// against the record of the earlier installation; a file kept as the user's
// (a database after a day of work, edited settings) is logged and listed.
InstallChoice ChooseArchiveFile(const ArchiveEntryInfo& entry);

// The user's files this installation kept, full paths, CR LF after each.
const Text& KeptUserFiles();

// After the extraction over an earlier installation: its files that the new
// archive no longer has go where they are as it left them (moved aside in
// the journal, so that a failure brings them back; a changed one is kept and
// listed), then their folders where empty. False, with *failure, when a file
// cannot be moved.
bool RemoveDroppedFiles(InstallFailure* failure);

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
