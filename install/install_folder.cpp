#include "install/install_folder.h"

#include <string.h>

#include "install/install_journal.h"
#include "install/install_report.h"
#include "install/installed_files.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"

const char kApplicationFolder[] = "Corvane房产中介系统";

namespace {

// The install folder's path with one "\" at its end.
Text WithSeparator(const char* folder) {
  Text path(folder);
  long last = FindLastChar(folder, '\\');
  if (last < 0 || static_cast<size_t>(last) + 1 != path.size()) path += "\\";
  return path;
}

// True for a name that ends with ".local" (ASCII, without case): a folder
// of that name beside a program redirects the DLLs it loads.
bool IsRedirectionFolderName(const char* name) {
  static const char kSuffix[] = ".local";
  size_t length = Text(name).size();
  size_t suffix = sizeof(kSuffix) - 1;
  return length >= suffix && SameTextIgnoringCase(name + length - suffix, kSuffix);
}

// What CheckEntries found: the first entry that is refused.
struct EntryScan {
  Text folder;  // with its trailing "\"
  FolderVerdict verdict;
};

// Looks at one entry of the install folder: a file, or a folder that
// redirects DLLs, must belong to a trusted account and be changeable by no
// other, else a program of ours started there could load what another user
// put in it.
void CheckEntry(const char* name, uint32_t attributes, void* context) {
  EntryScan* scan = static_cast<EntryScan*>(context);
  if (scan->verdict.problem != FolderProblem::kNone) return;
  bool folder = (attributes & platform::kAttributeDirectory) != 0;
  bool link = (attributes & platform::kAttributeReparsePoint) != 0;
  if (folder && !link && !IsRedirectionFolderName(name)) return;
  Text path = scan->folder + name;
  platform::FileHandle entry = platform::HoldPath(path.c_str(), false);
  platform::Control control = {false, true};
  bool read = entry && platform::ReadControl(entry, &control);
  uint32_t error = read ? 0 : platform::LastErrorCode();
  if (entry) platform::CloseFile(entry);
  if (!read || link || !control.ownerTrusted || control.othersMayWrite) {
    scan->verdict = FolderVerdict{FolderProblem::kForeignEntry, path, error};
  }
}

// Checks the entries directly in the install folder (see CheckEntry).
FolderVerdict CheckEntries(const char* installDir) {
  EntryScan scan = {WithSeparator(installDir), FolderVerdict{FolderProblem::kNone, Text(), 0}};
  if (platform::GetAttributes(installDir) == platform::kInvalidAttributes) return scan.verdict;
  platform::ListFolder(installDir, CheckEntry, &scan);
  return scan.verdict;
}

// Looks at one entry of the uninstaller's folder: only the uninstaller and
// its record, plain files, belong there.
void CheckOwnEntry(const char* name, uint32_t attributes, void* context) {
  EntryScan* scan = static_cast<EntryScan*>(context);
  if (scan->verdict.problem != FolderProblem::kNone) return;
  bool plain = !(attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint));
  const char* uninstaller = kUninstallerPath + strlen(kUninstallerFolder) + 1;
  const char* record = kInstalledListPath + strlen(kUninstallerFolder) + 1;
  if (plain && (SameTextIgnoringCase(name, uninstaller) || SameTextIgnoringCase(name, record))) return;
  scan->verdict = FolderVerdict{FolderProblem::kForeignEntry, scan->folder + name, 0};
}

// Holds the application's folder in set when it exists, or makes it with make.
FolderVerdict HoldApplicationFolder(const char* installDir, FolderSet* set, bool make) {
  Text application = WithSeparator(installDir) + kApplicationFolder;
  if (!make && platform::GetAttributes(application.c_str()) == platform::kInvalidAttributes) {
    return FolderVerdict{FolderProblem::kNone, Text(), 0};
  }
  return HoldFolder(set, application.c_str(), HoldRules{make, true, false});
}

// Clears *only (context) at an entry that is a folder or link other than
// the application's folder.
void LookForOthers(const char* name, uint32_t attributes, void* only) {
  bool folder = (attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint)) != 0;
  bool ours = !(attributes & platform::kAttributeReparsePoint) &&
              SameTextIgnoringCase(name, kApplicationFolder);
  if (folder && !ours) *static_cast<bool*>(only) = false;
}

// True when the install folder holds no folder but the application's (a
// real folder, not a link): a folder the installation may re-secure without
// taking a right from anybody. Its files were checked before (CheckEntries):
// only administrators may have written them or change them.
bool HoldsOnlyOurs(const char* installDir) {
  bool only = true;
  platform::ListFolder(installDir, LookForOthers, &only);
  return only;
}

// Whether others may change the held folder (kUnreadable when its
// descriptor cannot be read).
FolderVerdict OthersMayChange(HeldFolder* folder, bool* others) {
  platform::Control control = {false, true};
  if (!platform::ReadControl(folder->handle, &control)) {
    return FolderVerdict{FolderProblem::kUnreadable, folder->path, platform::LastErrorCode()};
  }
  *others = control.othersMayWrite || !control.ownerTrusted;
  return FolderVerdict{FolderProblem::kNone, Text(), 0};
}

}  // namespace

FolderVerdict Secure(HeldFolder* folder, platform::FolderRights rights) {
  platform::SetLastErrorCode(0);
  bool noted = folder->made || JournalFolderRights(folder->path, folder->handle);
  if (!noted || !platform::WriteFolderRights(folder->handle, rights)) {
    return FolderVerdict{FolderProblem::kCannotSecure, folder->path, platform::LastErrorCode()};
  }
  LogLine(Text("设置文件夹权限（") +
          (rights == platform::FolderRights::kApplication ? "其他用户只能在其中添加和修改数据文件"
                                                          : "只有管理员可以改动") +
          "）：" + folder->path);
  return FolderVerdict{FolderProblem::kNone, Text(), 0};
}

namespace {

// The rule about the place (see the header) over the levels set holds from
// the root to the install folder. A level others may change sets *open; it is
// refused unless this run made it or it is the install folder holding no
// folder but ours; with change it becomes ours. Without change nothing is
// written, so that a refusal comes before any change.
FolderVerdict JudgeLevels(FolderSet* set, const char* installDir, bool change, bool* open) {
  Text install = WithSeparator(installDir);
  Text top = Text(install.c_str(), install.size() - 1);
  for (int i = 0; i < set->count; ++i) {
    HeldFolder* folder = set->folders[i];
    const char* path = folder->path.c_str();
    // A drive's root can be neither renamed nor replaced; the application's
    // folders below the install folder are judged on their own.
    bool below = folder->path.size() > install.size() &&
                 SameTextIgnoringCase(Text(path, install.size()).c_str(), install.c_str());
    if (below || folder->path.size() <= 3) continue;
    // Made administrators' alone in a place others may change: the place is
    // theirs to change all the same, and the level is ours already.
    if (folder->madeOurs) {
      *open = true;
      continue;
    }
    bool others = false;
    FolderVerdict verdict = OthersMayChange(folder, &others);
    if (verdict.problem != FolderProblem::kNone) return verdict;
    if (!others) continue;
    *open = true;
    bool isInstall = SameTextIgnoringCase(path, top.c_str());
    if (!folder->made && !(isInstall && HoldsOnlyOurs(path))) {
      return FolderVerdict{FolderProblem::kOthersMayChange, folder->path, 0};
    }
    if (change) {
      verdict = Secure(folder, platform::FolderRights::kAdminOnly);
      if (verdict.problem != FolderProblem::kNone) return verdict;
    }
  }
  return FolderVerdict{FolderProblem::kNone, Text(), 0};
}

// The application's folder, held: where others could change the place (*open)
// or the folder itself, it gets the application's rights.
FolderVerdict SecureApplicationFolder(HeldFolder* folder, bool* open) {
  bool others = false;
  FolderVerdict verdict = OthersMayChange(folder, &others);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  *open = *open || others;
  if (!*open) return verdict;
  return Secure(folder, platform::FolderRights::kApplication);
}

// Holds the uninstaller's folder in set when it exists, after the
// application's folder: nothing but the uninstaller and its record may lie in
// it, since the uninstaller runs from there with administrator rights.
// With make, a missing one is made administrators' from the start
// (FolderRights::kAdminOnly), so that nobody can add to it at any moment, and
// one that others could change becomes so.
FolderVerdict HoldOwnFolder(const char* installDir, FolderSet* set, bool make) {
  Text own = WithSeparator(installDir) + kUninstallerFolder;
  if (platform::GetAttributes(own.c_str()) == platform::kInvalidAttributes) {
    if (!make) return FolderVerdict{FolderProblem::kNone, Text(), 0};
    platform::SetLastErrorCode(0);
    if (!platform::MakeFolderWithRights(own.c_str(), platform::FolderRights::kAdminOnly)) {
      return FolderVerdict{FolderProblem::kCannotMake, own, platform::LastErrorCode()};
    }
  }
  FolderVerdict verdict = HoldFolder(set, own.c_str(), HoldRules{false, true, false});
  if (verdict.problem != FolderProblem::kNone) return verdict;
  EntryScan scan = {own + "\\", FolderVerdict{FolderProblem::kNone, Text(), 0}};
  platform::ListFolder(own.c_str(), CheckOwnEntry, &scan);
  if (scan.verdict.problem != FolderProblem::kNone || !make) return scan.verdict;
  bool others = false;
  HeldFolder* folder = FindHeld(set, own.c_str());
  verdict = OthersMayChange(folder, &others);
  if (verdict.problem != FolderProblem::kNone || !others) return verdict;
  return Secure(folder, platform::FolderRights::kAdminOnly);
}

}  // namespace

FolderVerdict CheckInstallFolder(const char* installDir) {
  FolderVerdict verdict = CheckPathText(installDir);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  FolderSet set = NoFolders();
  verdict = HoldExistingLevels(&set, installDir, true);
  if (verdict.problem == FolderProblem::kNone) verdict = HoldApplicationFolder(installDir, &set, false);
  if (verdict.problem == FolderProblem::kNone) verdict = HoldOwnFolder(installDir, &set, false);
  if (verdict.problem == FolderProblem::kNone) verdict = CheckEntries(installDir);
  bool open = false;
  if (verdict.problem == FolderProblem::kNone) verdict = JudgeLevels(&set, installDir, false, &open);
  ReleaseFolders(&set);
  return verdict;
}

FolderVerdict GuardInstallFolder(const char* installDir, FolderSet* set, bool* application) {
  *application = false;
  FolderVerdict verdict = CheckPathText(installDir);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = HoldFolder(set, installDir, HoldRules{true, true, true});
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = HoldApplicationFolder(installDir, set, false);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = CheckEntries(installDir);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  // Judged whole before anything changes, then made ours level by level, each
  // before anything is made in it: a folder made in a level others could
  // still change could be filled by them before it became ours.
  verdict = JudgeLevels(set, installDir, false, application);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = JudgeLevels(set, installDir, true, application);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  Text applicationPath = WithSeparator(installDir) + kApplicationFolder;
  verdict = HoldApplicationFolder(installDir, set, true);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = SecureApplicationFolder(FindHeld(set, applicationPath.c_str()), application);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  return HoldOwnFolder(installDir, set, true);
}

Text FolderRefusalText(const FolderVerdict& verdict) {
  const Text& level = verdict.level;
  Text reason = verdict.error ? Text("（") + ErrorReason(verdict.error) + "）" : Text();
  switch (verdict.problem) {
    case FolderProblem::kNone:
      return Text();
    case FolderProblem::kNotFullPath:
      return Text("安装目录“") + level +
             "”不是完整的本机路径。请输入以盘符开头的完整路径，例如 C:\\Program Files\\Corvane软件。";
    case FolderProblem::kPercent:
      return Text("安装目录“") + level +
             "”含有“%”，安装时命令解释器会把它当作变量展开。请选择不含“%”的目录。";
    case FolderProblem::kNetwork:
      return Text("安装目录“") + level +
             "”在网络上，其他计算机上的人也可能改动那里的文件，安装程序不能以管理员权限在那里运行程序。"
             "请选择本机磁盘上的目录。";
    case FolderProblem::kNoDrive:
      return Text("驱动器“") + level + "”不存在或无法访问" + reason + "。请选择其他目录。";
    case FolderProblem::kNoAcls:
      return Text("驱动器“") + level +
             "”的文件系统（例如 FAT32、exFAT）不能设置访问权限，任何用户都可以改动其中的文件。"
             "请选择 NTFS 磁盘上的目录。";
    case FolderProblem::kLink:
      return Text("“") + level +
             "”是一个链接（联接点或符号链接），会把安装引向别处。请选择不经过链接的目录。";
    case FolderProblem::kElsewhere:
      return Text("“") + level +
             "”实际位于另一个位置（经过了链接、替代驱动器或短文件名）。"
             "请输入该文件夹完整的真实路径，或选择其他目录。";
    case FolderProblem::kNotFolder:
      return Text("“") + level + "”是一个文件，不是文件夹。请选择其他目录。";
    case FolderProblem::kForeign:
      return Text("文件夹“") + level +
             "”不属于管理员，它的所有者可以随时改动它。请选择管理员所有的位置，"
             "例如 C:\\Program Files 下的目录。";
    case FolderProblem::kUnreadable:
      return Text("无法检查文件夹“") + level + "”" + reason + "。请选择其他目录。";
    case FolderProblem::kCannotMake:
      return Text("无法创建文件夹“") + level + "”" + reason + "。请选择其他目录。";
    case FolderProblem::kCannotGuard:
      return Text("无法在安装期间保护文件夹“") + level + "”" + reason + "。请选择其他目录。";
    case FolderProblem::kOthersMayChange:
      return Text("其他用户可以给文件夹“") + level +
             "”改名、删除或替换它，安装后 Windows 会以管理员权限运行其中的卸载程序。"
             "请选择一个新的目录（安装程序会把它设为只有管理员可以改动），"
             "或 C:\\Program Files 下的目录，或请管理员先收回其他用户对它的修改权限。";
    case FolderProblem::kCannotSecure:
      return Text("无法把文件夹“") + level + "”的权限设为只有管理员可以改动" + reason + "。请选择其他目录。";
    case FolderProblem::kForeignEntry:
      return Text("安装目录中的“") + level +
             "”可能被其他用户写过或改动，安装时运行的程序会加载这里的文件。"
             "请删除它，或选择一个新的空目录。";
  }
  return Text();
}
