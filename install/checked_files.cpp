#include "install/checked_files.h"

#include <stdint.h>

#include "install/install_report.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3;

// Opens the file or folder at path once, without following a link at its
// name, and checks it through that handle: no link, a folder exactly when
// folder, one name only, and, unless expected is "", where expected says.
Opened OpenAndJudge(const Text& path, bool folder, const Text& expected, CheckedFile* file, Text* why) {
  platform::SetLastErrorCode(0);
  file->handle = platform::OpenToRemove(path.c_str());
  if (!file->handle) {
    uint32_t error = platform::LastErrorCode();
    if (error == kFileNotFound || error == kPathNotFound) return Opened::kGone;
    *why = Text("无法打开：") + ErrorReason(error);
    return Opened::kUnread;
  }
  Opened result = Opened::kOpen;
  if (!platform::ReadHeldFacts(file->handle, &file->facts)) {
    *why = Text("无法读取：") + ErrorReason(platform::LastErrorCode());
    result = Opened::kUnread;
  } else if (file->facts.attributes & platform::kAttributeReparsePoint) {
    *why = "它是链接";
    result = Opened::kRefused;
  } else if (((file->facts.attributes & platform::kAttributeDirectory) != 0) != folder) {
    *why = folder ? "它不是文件夹" : "它不是文件";
    result = Opened::kRefused;
  } else if (file->facts.links != 1) {
    *why = "它还有别的名字（硬链接）";
    result = Opened::kRefused;
  } else if (!expected.empty()) {
    Text final = platform::FinalPath(file->handle);
    if (!SameTextIgnoringCase(final.c_str(), expected.c_str())) {
      *why = Text("它实际在 ") + (final.empty() ? Text("（无法得知）") : final);
      result = Opened::kRefused;
    }
  }
  if (result != Opened::kOpen) {
    platform::CloseFile(file->handle);
    file->handle = nullptr;
  }
  return result;
}

}  // namespace

Text PlaceIn(const HeldFolder& parent) {
  Text place = IsDriveRoot(parent.path) ? parent.path : parent.finalPath;
  long last = FindLastChar(place.c_str(), '\\');
  if (last < 0 || static_cast<size_t>(last) + 1 != place.size()) place += "\\";
  return place;
}

Opened OpenChecked(FolderSet* held, const Text& path, bool folder, CheckedFile* file, Text* why) {
  long cut = FindLastChar(path.c_str(), '\\');
  if (cut < 2) {
    *why = "不是完整的路径";
    return Opened::kRefused;
  }
  Text parentPath(path.c_str(), static_cast<size_t>(cut) == 2 ? 3 : static_cast<size_t>(cut));
  FolderVerdict verdict = HoldFolder(held, parentPath.c_str(), HoldRules{false, false, false});
  if (verdict.problem != FolderProblem::kNone) {
    // A refused level stays in the set: start afresh, so that it is never
    // taken for one that was checked.
    ReleaseFolders(held);
    if (verdict.problem == FolderProblem::kCannotMake) return Opened::kGone;
    *why = Text("上级文件夹 ") + verdict.level + " 是链接、指向别处或无法检查";
    return Opened::kRefused;
  }
  HeldFolder* parent = FindHeld(held, parentPath.c_str());
  return OpenAndJudge(path, folder, PlaceIn(*parent) + FileNameOf(path.c_str()), file, why);
}

Opened OpenSystemFile(const Text& path, CheckedFile* file, Text* why) {
  return OpenAndJudge(path, false, Text(), file, why);
}


bool DeleteChecked(CheckedFile* file, const Text& what) {
  // A file of ours that is read-only goes too: the attribute keeps it from
  // being changed, and it was judged ours through this handle.
  if (file->facts.attributes & platform::kAttributeReadOnly) {
    uint32_t rest = file->facts.attributes & ~(platform::kAttributeReadOnly | platform::kAttributeArchive);
    platform::SetHeldAttributes(file->handle, rest ? rest : platform::kAttributeNormal);
  }
  platform::SetLastErrorCode(0);
  bool removed = platform::DeleteByHandle(file->handle);
  file->handle = nullptr;
  uint32_t error = removed ? 0 : platform::LastErrorCode();
  LogResult(what, removed, error);
  platform::SetLastErrorCode(error);  // the reason, not what logging left
  return removed;
}
