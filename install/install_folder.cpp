#include "install/install_folder.h"

#include "install/install_report.h"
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

// Holds the application's folder in set when it exists.
FolderVerdict HoldApplicationFolder(const char* installDir, FolderSet* set) {
  Text application = WithSeparator(installDir) + kApplicationFolder;
  if (platform::GetAttributes(application.c_str()) == platform::kInvalidAttributes) {
    return FolderVerdict{FolderProblem::kNone, Text(), 0};
  }
  return HoldFolder(set, application.c_str(), HoldRules{false, true, false});
}

}  // namespace

FolderVerdict CheckInstallFolder(const char* installDir) {
  FolderVerdict verdict = CheckPathText(installDir);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  FolderSet set = NoFolders();
  verdict = HoldExistingLevels(&set, installDir, true);
  if (verdict.problem == FolderProblem::kNone) verdict = HoldApplicationFolder(installDir, &set);
  if (verdict.problem == FolderProblem::kNone) verdict = CheckEntries(installDir);
  ReleaseFolders(&set);
  return verdict;
}

FolderVerdict GuardInstallFolder(const char* installDir, FolderSet* set) {
  FolderVerdict verdict = CheckPathText(installDir);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = HoldFolder(set, installDir, HoldRules{true, true, true});
  if (verdict.problem != FolderProblem::kNone) return verdict;
  verdict = HoldApplicationFolder(installDir, set);
  if (verdict.problem != FolderProblem::kNone) return verdict;
  return CheckEntries(installDir);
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
    case FolderProblem::kForeignEntry:
      return Text("安装目录中的“") + level +
             "”可能被其他用户写过或改动，安装时运行的程序会加载这里的文件。"
             "请删除它，或选择一个新的空目录。";
  }
  return Text();
}
