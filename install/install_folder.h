// The install folder: refused before anything is written when the
// installation could not rely on it, and guarded while the installation's
// own programs lie in it.
#pragma once

#include "common/text.h"
#include "payload/safe_folders.h"

// The application's folder inside the install folder.
extern const char kApplicationFolder[];

// Whether an installation into installDir (with or without a trailing "\")
// could rely on it, asked before anything is written: a full local path
// without "%" on a drive that keeps descriptors; every existing level of it,
// and the application's folder in it when that exists, a real folder (no
// link, where its path says) owned by Administrators, SYSTEM or
// TrustedInstaller; no file in it (nor a folder "*.local") that another
// account may have written or may change, since the programs the
// installation runs from there would load it; and the installation could
// make the place its own: a level above the install folder that others may
// rename or replace is refused (kOthersMayChange), and so is an install
// folder others may change that holds any folder but the application's.
// Holds nothing afterwards.
FolderVerdict CheckInstallFolder(const char* installDir);

// The same checks, held: makes the missing levels (each held and checked
// before the next) and the application's folder with the uninstaller's
// folder in it, holds them all in set until the set is let go, and, when
// others may change the install folder, gives it a high label so that until
// it is lowered nobody but administrators can add to it, rename or change
// its entries. The entries are checked after that. Then, where others could
// change the place, it becomes ours (each descriptor written to the journal
// first): the install folder and the levels this run made get
// FolderRights::kAdminOnly, the application's folder kApplication, so that
// the program can still write its data beside itself; the uninstaller's
// folder is kAdminOnly wherever others could change it. *application tells
// whether the application's folders below are to get kApplication too.
FolderVerdict GuardInstallFolder(const char* installDir, FolderSet* set, bool* application);

// Gives the held folder (held with relabel) rights, after the journal noted
// the descriptor it had; a folder this run made has none worth keeping
// (undoing removes it). kCannotSecure, with the error, when it cannot.
FolderVerdict Secure(HeldFolder* folder, platform::FolderRights rights);

// Why a folder is refused and what to do, for the user's box and the log.
Text FolderRefusalText(const FolderVerdict& verdict);
