// Files and folders opened once and judged through that handle, below
// levels held and checked: what is deleted, read or replaced by the elevated
// removal and undo is the file that was checked, never whatever a path leads
// to by the time it acts (a level swapped for a junction, a link put where a
// file of ours was, a second name of a system file).
#pragma once

#include "common/text.h"
#include "payload/safe_folders.h"
#include "platform/held_files.h"

// The final path of the folder held as parent, with a "\" at its end: what a
// file in it must turn out to be. A root is what its drive letter names.
Text PlaceIn(const HeldFolder& parent);

// How opening a file or folder once went.
enum class Opened {
  kOpen,     // open, and it is what and where it should be
  kGone,     // nothing there (or a level above it is missing)
  kRefused,  // a link, a second name, not where its path says, or a level above is: kept, never followed
  kUnread,   // it cannot be opened (in use): kept
};

// A file or folder opened by OpenChecked.
struct CheckedFile {
  platform::FileHandle handle = nullptr;
  platform::HeldFacts facts = {0, 0, 0};
};

// Opens the file (or, with folder, the folder) at path once, without
// following a link at its name, after holding every level above it in held,
// and checks it through that handle: no link, a folder exactly when folder,
// one name only, and where its held parent's real place and its name say.
// *why says why it was refused or could not be opened. The levels stay held.
Opened OpenChecked(FolderSet* held, const Text& path, bool folder, CheckedFile* file, Text* why);

// Opens a file directly in the system folder once, without following a link
// at its name, and checks it as OpenChecked does but for its real place,
// and with no level held: no level of that folder can be changed by
// anybody but administrators, and a 32-bit program's handles there name
// SysWOW64 where its path names System32.
Opened OpenSystemFile(const Text& path, CheckedFile* file, Text* why);

// Deletes what file holds open through that handle (a read-only file made
// normal through it first); logged as what. False, with the last error,
// when it could not be marked.
bool DeleteChecked(CheckedFile* file, const Text& what);
