// Folders that the installer writes into with its rights, made sure of before
// and held while it writes. No level may be a link or lead to another place
// than its path names; levels whose owner matters must belong to
// Administrators, SYSTEM or TrustedInstaller; every level is held so that
// nobody can rename or delete it until it is let go. A level that others may
// change gets a high label while its content has to stay as it is (it is
// empty and could be turned into a junction, or programs of ours lie in it).
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "platform/files.h"
#include "platform/protected_files.h"

// Why a folder is refused.
enum class FolderProblem {
  kNone,
  kNotFullPath,  // not "X:\..."
  kPercent,      // holds "%", which the command interpreter expands
  kNetwork,      // a "\\server\share" path or a network drive
  kNoDrive,      // the drive does not exist or cannot be asked
  kNoAcls,       // a volume that keeps no descriptors (FAT, exFAT)
  kLink,         // a level is a junction or a symbolic link
  kElsewhere,    // a level leads to another place than its path names
  kNotFolder,    // a level is a file
  kForeign,      // a level belongs to an account other than administrators
  kUnreadable,   // a level cannot be opened or its descriptor read
  kCannotMake,   // a missing level cannot be made
  kCannotGuard,  // a level's label cannot be raised or given back
  kForeignEntry, // an entry inside that others may have written or may change
  kOthersMayChange,  // a level others may rename or replace, and it is not ours to re-secure
  kCannotSecure,     // a level's descriptor cannot be made ours
};

// The answer about a folder: what is wrong (kNone: nothing), at which level,
// and the Windows error code when one is the reason.
struct FolderVerdict {
  FolderProblem problem;
  Text level;
  uint32_t error;
};

// How a folder is to be held.
struct HoldRules {
  bool make;          // make it when it is missing (its parent is made likewise)
  bool ownerMatters;  // it must belong to Administrators, SYSTEM or TrustedInstaller
  bool label;         // label it, if others may change it, until it is let go
};

// One held folder.
struct HeldFolder {
  Text path;       // as the installer names it, without a trailing "\"
  Text finalPath;  // where it really is
  platform::FileHandle handle;
  bool labelled;   // its label was raised and is to be given back
  bool childLabel; // raised only while a folder was made inside it
  platform::Label saved;
  bool made;       // this run made it
  bool madeOurs;   // made administrators' alone, because others may change its parent
};

// Told, before a label is raised on the folder at path, of the label it has
// now, so that it can be given back should the process end before it lowers
// it again; false keeps the label from being raised.
typedef bool (*LabelNote)(const Text& path, const platform::Label& label);

// Folders held together, each after its parent; let go in the reverse order.
struct FolderSet {
  HeldFolder** folders;
  int count;
  int capacity;
  LabelNote beforeLabel;  // null: nobody needs to know
};

// An empty set.
FolderSet NoFolders();

// True for a drive's root: "X:\".
bool IsDriveRoot(const Text& path);

// The checks of a path's text, before anything is opened: a full path
// ("X:\..."), no "%", not a network share or a network drive, on a drive that
// exists and keeps descriptors.
FolderVerdict CheckPathText(const char* path);

// Holds folder (with or without a trailing "\") in set, after its parent and
// the levels above it up to the root, each checked: a folder, no link, where
// its path says, and (below the root) its owner when that matters. Missing
// levels are made when rules.make, else they are refused (kCannotMake). A
// missing level is made only after its parent is held; when others may change
// the parent, the parent is labelled until the new level is held and checked.
// Only folder itself is labelled by rules.label. A folder already in set is
// only looked up.
FolderVerdict HoldFolder(FolderSet* set, const char* folder, const HoldRules& rules);

// Holds, as HoldFolder does without making or labelling anything, the
// deepest level of folder that exists and every level above it: what an
// installation into folder would rely on before it makes the rest.
FolderVerdict HoldExistingLevels(FolderSet* set, const char* folder, bool ownerMatters);

// The held folder of set with that path (without a trailing "\"), or null.
HeldFolder* FindHeld(FolderSet* set, const char* folder);

// Gives back the label that HoldFolder raised on the folder; it stays held.
// False, with the reason as the last error code, when the label could not be
// given back.
bool LowerLabel(HeldFolder* folder);

// Gives back every raised label and lets go of every folder of set, the last
// one first; the set is empty afterwards.
void ReleaseFolders(FolderSet* set);
