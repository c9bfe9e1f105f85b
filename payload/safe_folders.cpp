#include "payload/safe_folders.h"

#include <stdlib.h>

#include "platform/process.h"
#include "platform/system_facts.h"

namespace {

constexpr uint32_t kErrorAccessDenied = 5;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text of path without its trailing "\" characters, a root's own one
// kept ("C:\").
Text WithoutTrailingSeparator(const char* path) {
  Text text(path);
  // "C:" alone would be the drive's current folder; the installer means its root.
  if (text.size() == 2 && text.c_str()[1] == ':') text += "\\";
  for (;;) {
    long last = FindLastChar(text.c_str(), '\\');
    if (last < 0 || static_cast<size_t>(last) + 1 != text.size() || text.size() <= 3) return text;
    text = Text(text.c_str(), text.size() - 1);
  }
}

// True for a root that nothing holds: "X:\", or a share "\\server\share"
// (with or without its trailing "\").
bool IsRoot(const Text& path) {
  if (IsDriveRoot(path)) return true;
  const char* p = path.c_str();
  if (p[0] != '\\' || p[1] != '\\') return false;
  int levels = 0;
  bool inLevel = false;
  for (p += 2; *p; p = NextChar(p)) {
    if (*p == '\\') {
      inLevel = false;
    } else if (!inLevel) {
      inLevel = true;
      ++levels;
    }
  }
  return levels == 2;
}

// The folder that holds path ("C:\" for "C:\a"), or "" for a root.
Text ParentOf(const Text& path) {
  if (IsRoot(path)) return Text();
  long cut = FindLastChar(path.c_str(), '\\');
  if (cut < 0) return Text();
  // "X:\folder" lies in "X:\"; "=:\" (not a root: no drive letter) lies
  // in nothing, and is not its own parent.
  if (cut == 2) return path.size() > 3 ? Text(path.c_str(), 3) : Text();
  return Text(path.c_str(), static_cast<size_t>(cut));
}

// True when path's last character is "\".
bool EndsWithSeparator(const Text& path) {
  long last = FindLastChar(path.c_str(), '\\');
  return last >= 0 && static_cast<size_t>(last) + 1 == path.size();
}

FolderVerdict Verdict(FolderProblem problem, const Text& level, uint32_t error) {
  return FolderVerdict{problem, level, error};
}

FolderVerdict Fine() { return FolderVerdict{FolderProblem::kNone, Text(), 0}; }

// Adds a new, empty held folder at the end of set.
HeldFolder* AddFolder(FolderSet* set) {
  if (set->count == set->capacity) {
    int capacity = set->capacity ? set->capacity * 2 : 8;
    HeldFolder** grown =
        static_cast<HeldFolder**>(realloc(set->folders, sizeof(HeldFolder*) * capacity));
    if (!grown) abort();  // an installer without memory has nothing sensible left to do
    set->folders = grown;
    set->capacity = capacity;
  }
  HeldFolder* folder = new HeldFolder{Text(), Text(), nullptr, false, false, {false, 0, 0, 0}, false, false};
  set->folders[set->count++] = folder;
  return folder;
}

// Raises a high, no-write-up label on the held folder, keeping the one it had.
bool RaiseLabel(HeldFolder* folder, LabelNote note) {
  if (!platform::ReadLabel(folder->handle, &folder->saved)) return false;
  if (note && !note(folder->path, folder->saved)) return false;
  platform::Label high = {true, platform::kIntegrityHigh, platform::kLabelNoWriteUp, 0};
  if (!platform::WriteLabel(folder->handle, high)) return false;
  folder->labelled = true;
  return true;
}

// The checks of a held folder: a folder, no link (as its path names it or
// opened), where its path says (expected), owned by a trusted account when
// that matters. *othersMayWrite tells whether others may change it.
FolderVerdict CheckHeld(HeldFolder* folder, const Text& expected, bool ownerMatters,
                        bool* othersMayWrite) {
  uint32_t attributes = platform::HeldAttributes(folder->handle);
  if (attributes == platform::kInvalidAttributes) {
    return Verdict(FolderProblem::kUnreadable, folder->path, platform::LastErrorCode());
  }
  if (!(attributes & platform::kAttributeDirectory)) {
    return Verdict(FolderProblem::kNotFolder, folder->path, 0);
  }
  // Asked both ways: by the handle, which was opened on the link itself, and
  // by the path's last level, which is never followed. A root is what its
  // drive letter or share names (Wine shows a drive as a link to its folder).
  uint32_t named = platform::GetAttributes(folder->path.c_str());
  if (!IsRoot(folder->path) && ((attributes | (named == platform::kInvalidAttributes ? 0 : named)) &
                                platform::kAttributeReparsePoint)) {
    return Verdict(FolderProblem::kLink, folder->path, 0);
  }
  folder->finalPath = platform::FinalPath(folder->handle);
  if (folder->finalPath.empty()) {
    return Verdict(FolderProblem::kUnreadable, folder->path, platform::LastErrorCode());
  }
  if (!IsRoot(folder->path) &&
      !SameTextIgnoringCase(WithoutTrailingSeparator(folder->finalPath.c_str()).c_str(),
                    WithoutTrailingSeparator(expected.c_str()).c_str())) {
    return Verdict(FolderProblem::kElsewhere, folder->path, 0);
  }
  platform::Control control;
  if (!platform::ReadControl(folder->handle, &control)) {
    return Verdict(FolderProblem::kUnreadable, folder->path, platform::LastErrorCode());
  }
  if (ownerMatters && !control.ownerTrusted) return Verdict(FolderProblem::kForeign, folder->path, 0);
  *othersMayWrite = control.othersMayWrite;
  return Fine();
}

// Opens path itself for holding, with the right to relabel it when it can
// be had: levels high above the install folder may not grant it, and they
// are never relabelled unless a folder is made in them.
platform::FileHandle OpenLevel(const Text& path) {
  platform::FileHandle handle = platform::HoldPath(path.c_str(), true);
  if (!handle && platform::LastErrorCode() == kErrorAccessDenied) {
    handle = platform::HoldPath(path.c_str(), false);
  }
  return handle;
}

}  // namespace

bool IsDriveRoot(const Text& path) {
  return path.size() == 3 && IsAsciiLetter(path.c_str()[0]) && path.c_str()[1] == ':' &&
         path.c_str()[2] == '\\';
}

FolderSet NoFolders() { return FolderSet{nullptr, 0, 0, nullptr}; }

FolderVerdict CheckPathText(const char* path) {
  Text whole(path);
  if (path[0] == '\\' && path[1] == '\\') return Verdict(FolderProblem::kNetwork, whole, 0);
  if (!IsAsciiLetter(path[0]) || path[1] != ':' || path[2] != '\\') {
    return Verdict(FolderProblem::kNotFullPath, whole, 0);
  }
  for (const char* p = path; *p; p = NextChar(p)) {
    if (*p == '%') return Verdict(FolderProblem::kPercent, whole, 0);
  }
  Text root(path, 3);
  uint32_t type = platform::DriveType(root.c_str());
  if (type == platform::kDriveRemote) return Verdict(FolderProblem::kNetwork, root, 0);
  if (type == platform::kDriveNoRootDirectory || type == platform::kDriveUnknown) {
    return Verdict(FolderProblem::kNoDrive, root, 0);
  }
  uint32_t flags = 0;
  if (!platform::VolumeFlags(root.c_str(), &flags)) {
    return Verdict(FolderProblem::kNoDrive, root, platform::LastErrorCode());
  }
  if (!(flags & platform::kVolumePersistentAcls)) return Verdict(FolderProblem::kNoAcls, root, 0);
  return Fine();
}

HeldFolder* FindHeld(FolderSet* set, const char* folder) {
  Text path = WithoutTrailingSeparator(folder);
  for (int i = 0; i < set->count; ++i) {
    if (SameTextIgnoringCase(set->folders[i]->path.c_str(), path.c_str())) return set->folders[i];
  }
  return nullptr;
}

FolderVerdict HoldExistingLevels(FolderSet* set, const char* folder, bool ownerMatters) {
  Text deepest = WithoutTrailingSeparator(folder);
  while (!IsRoot(deepest) && !deepest.empty() &&
         platform::GetAttributes(deepest.c_str()) == platform::kInvalidAttributes) {
    deepest = ParentOf(deepest);
  }
  if (deepest.empty()) return Verdict(FolderProblem::kNotFullPath, Text(folder), 0);
  return HoldFolder(set, deepest.c_str(), HoldRules{false, ownerMatters, false});
}

FolderVerdict HoldFolder(FolderSet* set, const char* folder, const HoldRules& rules) {
  Text path = WithoutTrailingSeparator(folder);
  if (FindHeld(set, path.c_str())) return Fine();
  Text parentPath = ParentOf(path);
  // The place the folder must turn out to be: its parent's real place and
  // its own name; a root is where it says.
  Text expected = path;
  HeldFolder* parent = nullptr;
  if (!parentPath.empty()) {
    HoldRules above = {rules.make, rules.ownerMatters, false};
    FolderVerdict verdict = HoldFolder(set, parentPath.c_str(), above);
    if (verdict.problem != FolderProblem::kNone) return verdict;
    parent = FindHeld(set, parentPath.c_str());
    // A root is the volume its drive letter or share names, wherever the
    // system says that lies: its folders must lie right on it.
    expected = IsRoot(parent->path) ? parent->path : parent->finalPath;
    if (!EndsWithSeparator(expected)) expected += "\\";
    expected += FileNameOf(path.c_str());
  }
  bool made = false;
  bool ours = false;
  if (platform::GetAttributes(path.c_str()) == platform::kInvalidAttributes) {
    made = true;
    if (!rules.make || !parent) {
      return Verdict(FolderProblem::kCannotMake, path, platform::LastErrorCode());
    }
    // An empty folder that others may change could be turned into a junction
    // between its making and its holding: its parent keeps them out meanwhile.
    platform::Control control;
    if (platform::ReadControl(parent->handle, &control) && control.othersMayWrite &&
        !parent->labelled && !IsRoot(parent->path)) {
      if (!RaiseLabel(parent, set->beforeLabel)) {
        return Verdict(FolderProblem::kCannotGuard, parent->path, platform::LastErrorCode());
      }
      parent->childLabel = true;
    }
    // A level of a place whose owner matters (the install place), made where
    // others may change the parent, is administrators' from its creation:
    // a descriptor written later would leave a moment in which others may
    // open it for writing, and turn it into a junction through that handle.
    ours = rules.ownerMatters && platform::ReadControl(parent->handle, &control) && control.othersMayWrite;
    bool madeNow = ours ? platform::MakeFolderWithRights(path.c_str(), platform::FolderRights::kAdminOnly)
                        : platform::MakeDirectory(path.c_str());
    if (!madeNow) return Verdict(FolderProblem::kCannotMake, path, platform::LastErrorCode());
  }
  platform::FileHandle handle = OpenLevel(path);
  if (!handle) return Verdict(FolderProblem::kUnreadable, path, platform::LastErrorCode());
  HeldFolder* held = AddFolder(set);
  held->path = path;
  held->handle = handle;
  held->made = made;
  held->madeOurs = ours;
  // A root cannot be replaced, and who owns it says nothing about who made
  // the folders in it.
  bool ownerMatters = rules.ownerMatters && !IsRoot(path);
  bool othersMayWrite = false;
  FolderVerdict verdict = CheckHeld(held, expected, ownerMatters, &othersMayWrite);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  if (rules.label && othersMayWrite) {
    if (!RaiseLabel(held, set->beforeLabel)) {
      return Verdict(FolderProblem::kCannotGuard, path, platform::LastErrorCode());
    }
    // It could have been turned into a link before the label was on: look
    // again now that nobody else can.
    verdict = CheckHeld(held, expected, ownerMatters, &othersMayWrite);
    if (verdict.problem != FolderProblem::kNone) return verdict;
  }
  // The parent holds this folder now and cannot become a junction any more.
  if (parent && parent->childLabel) {
    parent->childLabel = false;
    if (!LowerLabel(parent)) {
      return Verdict(FolderProblem::kCannotGuard, parent->path, platform::LastErrorCode());
    }
  }
  return Fine();
}

bool LowerLabel(HeldFolder* folder) {
  if (!folder->labelled) return true;
  if (!platform::WriteLabel(folder->handle, folder->saved)) return false;
  folder->labelled = false;
  return true;
}

void ReleaseFolders(FolderSet* set) {
  for (int i = set->count - 1; i >= 0; --i) {
    HeldFolder* folder = set->folders[i];
    LowerLabel(folder);
    platform::CloseFile(folder->handle);
    delete folder;
  }
  free(set->folders);
  LabelNote note = set->beforeLabel;
  *set = NoFolders();
  set->beforeLabel = note;
}
