#include "uninstall/uninstall_sequence.h"

#include <stdint.h>

#include "install/child_environment.h"
#include "install/installed_files.h"
#include "install/shared_dlls.h"
#include "install/uninstall_entry.h"
#include "location/folders.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system_facts.h"

const RemovalStep kRemovalSteps[] = {
    {"读取安装记录", 0, "正在读取安装记录…"},
    {"删除应用程序文件", 5, "正在删除应用程序文件…"},
    {"删除桌面快捷方式", 45, "正在删除桌面快捷方式…"},
    {"注销共享组件", 50, "正在注销共享组件…"},
    {"删除卸载程序", 85, "正在删除卸载程序…"},
    {"删除卸载信息", 95, "正在删除卸载信息…"},
};
const int kRemovalStepCount = sizeof kRemovalSteps / sizeof kRemovalSteps[0];
const char kRemovalDone[] = "卸载完成";

namespace {

const char kShortcutName[] = "Corvane房产中介系统.lnk";
const char kGridControlFile[] = "FlexCell.ocx";
const char kDriverFile[] = "OdbcFb.dll";
const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kSharingViolation = 32;


// The name after the last "\" of path.
const char* FileName(const char* path) {
  long cut = FindLastChar(path, '\\');
  return cut < 0 ? path : path + cut + 1;
}

Text Quoted(const Text& path) { return Text("\"") + path + "\""; }

// A new folder below Windows' temporary folder that only administrators can
// change, under a name nobody can foretell (MakePrivateTempFolder), made at
// its first use and kept for the run: the temporary folder of the programs
// the removal starts, and where the uninstaller goes at its end. "" when none
// could be made.
Text privateFolder;

const Text& PrivateFolder() {
  if (!privateFolder.empty()) return privateFolder;
  Text windows = platform::WindowsFolder();
  if (windows.empty()) return privateFolder;
  privateFolder = MakePrivateTempFolder(windows, "CorvaneUninstall");
  LogResult(Text("创建仅管理员可改的临时目录 ") + privateFolder, !privateFolder.empty(),
            privateFolder.empty() ? platform::LastErrorCode() : 0);
  return privateFolder;
}

RemovalReporter reporter = nullptr;

// The steps by their place in kRemovalSteps.
enum Step {
  kReadRecord,
  kRemoveFiles,
  kRemoveShortcut,
  kReleaseShared,
  kRemoveUninstaller,
  kRemoveEntry,
  kStepCount
};
static_assert(sizeof kRemovalSteps / sizeof kRemovalSteps[0] == kStepCount, "one table line per step");

// Starts step: the log's current step, and the reporter hears of it.
void BeginStep(Step step) {
  const RemovalStep& shown = kRemovalSteps[step];
  SetInstallStep(shown.name);
  if (reporter) reporter(shown.percent, shown.status);
}

// A failed call of step: its error as the reason; always false.
bool StepFailed(InstallFailure* failure, const char* step, uint32_t error) {
  return Failed(failure, step, ErrorReason(error));
}

// --- 1. The application's files ------------------------------------------

// The removal of the files and folders a record lists.
struct FileRemoval {
  const Text* installDir;
  Text folders;       // the folder lines' paths, "\n" after each, in record order
  Text keptAtTop;     // kept files that lie in no folder of the record
  int removed = 0;
  bool failed = false;
  InstallFailure* failure;
};

void RemoveListedFile(const RecordLine& line, void* context) {
  FileRemoval* removal = static_cast<FileRemoval*>(context);
  if (removal->failed) return;
  if (line.kind == RecordKind::Folder) {
    removal->folders += line.path + "\n";
    return;
  }
  if (line.kind != RecordKind::File) return;
  Text path = *removal->installDir + line.path;
  switch (JudgeInstalledFile(*removal->installDir, line)) {
    case FileFate::Gone:
      LogLine(Text("已不存在：") + path);
      return;
    case FileFate::Changed:
    case FileFate::Unread:
      LogLine(Text("保留（安装后已改变或无法读取）：") + path);
      if (FindLastChar(line.path.c_str(), '\\') < 0) removal->keptAtTop += path + "\r\n";
      return;
    case FileFate::Remove:
      break;
  }
  // A file of ours that is read-only goes too: the attribute keeps it from
  // being changed, and it is as we installed it.
  uint32_t attributes = platform::GetAttributes(path.c_str());
  if (attributes != platform::kInvalidAttributes && (attributes & platform::kAttributeReadOnly)) {
    platform::SetAttributes(path.c_str(), platform::kAttributeNormal);
  }
  platform::SetLastErrorCode(0);
  bool removed = platform::RemoveFile(path.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除 ") + path, removed, error);
  if (!removed && error != kFileNotFound) {
    removal->failed = true;
    StepFailed(removal->failure, "删除应用程序文件", error);
    removal->failure->reason = Text("文件 ") + path + "：" + removal->failure->reason;
    return;
  }
  ++removal->removed;
}

// The folder below the install directory that holds the uninstaller and its
// record: they go last, and are no files the user kept.
Text OwnFolder() {
  long cut = FindLastChar(kUninstallerPath, '\\');
  return Text(kUninstallerPath, cut < 0 ? 0 : static_cast<size_t>(cut));
}

// True for the uninstaller and its record, below installDir.
bool IsOwnFile(const Text& installDir, const Text& path) {
  return SameTextIgnoringCase(path.c_str(), (installDir + kUninstallerPath).c_str()) ||
         SameTextIgnoringCase(path.c_str(), (installDir + kInstalledListPath).c_str());
}

// Collects every file below folder (recursively, never into a link) as kept,
// but for the uninstaller and its record.
void CollectKept(const Text& installDir, const Text& folder, UninstallOutcome* outcome);

struct KeptWalk {
  const Text* installDir;
  const Text* folder;
  UninstallOutcome* outcome;
};

void VisitKept(const char* name, uint32_t attributes, void* context) {
  KeptWalk* walk = static_cast<KeptWalk*>(context);
  Text path = *walk->folder + "\\" + name;
  if ((attributes & platform::kAttributeDirectory) && !(attributes & platform::kAttributeReparsePoint)) {
    CollectKept(*walk->installDir, path, walk->outcome);
    return;
  }
  if (IsOwnFile(*walk->installDir, path)) return;
  walk->outcome->keptFiles += path + "\r\n";
  ++walk->outcome->keptCount;
}

void CollectKept(const Text& installDir, const Text& folder, UninstallOutcome* outcome) {
  KeptWalk walk = {&installDir, &folder, outcome};
  platform::ListFolder(folder.c_str(), VisitKept, &walk);
}

// Removes the record's folders that are empty now, the deepest first (the
// record lists a folder before what lies in it), and collects what the
// remaining top folders still hold. The folder of the uninstaller goes last,
// with it (RemoveUninstaller).
void RemoveEmptyFolders(const Text& installDir, const Text& folders, UninstallOutcome* outcome) {
  const char* start = folders.c_str();
  const char* end = start + folders.size();
  while (end > start) {
    const char* line = end - 1;  // at the "\n" closing this line
    while (line > start && line[-1] != '\n') --line;
    Text relative(line, static_cast<size_t>(end - 1 - line));
    end = line;
    Text path = installDir + relative;
    uint32_t attributes = platform::GetAttributes(path.c_str());
    if (attributes == platform::kInvalidAttributes) continue;
    if (!(attributes & platform::kAttributeDirectory) || (attributes & platform::kAttributeReparsePoint)) {
      LogLine(Text("保留（不再是安装时的文件夹）：") + path);
      continue;
    }
    bool top = FindLastChar(relative.c_str(), '\\') < 0;
    if (SameTextIgnoringCase(relative.c_str(), OwnFolder().c_str())) {
      CollectKept(installDir, path, outcome);  // what else it holds stays with it
    } else if (platform::RemoveEmptyDirectory(path.c_str())) {
      LogLine(Text("删除文件夹 ") + path);
    } else if (top) {
      CollectKept(installDir, path, outcome);  // a top folder that stays: what keeps it
      LogLine(Text("保留文件夹（其中还有文件）：") + path);
    }
  }
}

bool RemoveApplicationFiles(const Text& installDir, const Text& record, UninstallOutcome* outcome,
                            InstallFailure* failure) {
  BeginStep(kRemoveFiles);
  FileRemoval removal;
  removal.installDir = &installDir;
  removal.failure = failure;
  if (!ReadRecordText(record.c_str(), RemoveListedFile, &removal) && !removal.failed) {
    return Failed(failure, "读取安装记录", Text("安装记录 ") + installDir + kInstalledListPath + " 已损坏。");
  }
  if (removal.failed) return false;
  outcome->keptFiles += removal.keptAtTop;
  for (const char* p = removal.keptAtTop.c_str(); *p; ++p) outcome->keptCount += *p == '\n';
  RemoveEmptyFolders(installDir, removal.folders, outcome);
  LogLine(Text("删除了 ") + NumberText(removal.removed) + " 个文件，保留了 " +
          NumberText(outcome->keptCount) + " 个文件");
  return true;
}

// --- 2. The desktop shortcut ------------------------------------------------

bool RemoveShortcut(const Text& installDir, InstallFailure* failure) {
  BeginStep(kRemoveShortcut);
  // The all-users desktop, where the installation put it: the user's own
  // desktop lies wherever their registry says and is never written or
  // deleted in with our rights.
  Text desktop = GetSpecialFolder(platform::kFolderCommonDesktop);
  if (desktop.empty()) {
    LogLine("找不到桌面文件夹，没有快捷方式可删除");
    return true;
  }
  Text link = desktop + kShortcutName;
  if (!platform::Exists(link.c_str())) {
    LogLine(Text("桌面上没有快捷方式 ") + link);
    return true;
  }
  Text target;
  platform::SetLastErrorCode(0);
  bool com = platform::InitializeCom();
  bool read = com && platform::ReadShellLinkTarget(link.c_str(), &target);
  if (com) platform::UninitializeCom();
  Text ours = installDir + kApplicationProgram;
  if (!read || !SameTextIgnoringCase(target.c_str(), ours.c_str())) {
    LogLine(Text("保留快捷方式 ") + link + "：" + (read ? Text("它指向 ") + target : Text("无法读取它指向哪里")));
    return true;
  }
  platform::SetLastErrorCode(0);
  bool removed = platform::RemoveFile(link.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除快捷方式 ") + link, removed, error);
  return removed || StepFailed(failure, "删除桌面快捷方式", error);
}

// --- 3. Shared files and the driver key ---------------------------------

struct SharedRemoval {
  Text systemFolder;
  Text* record;              // the record's text, written back with each decision
  const Text* recordPath;
  bool lastReleased = false;  // the count of the shared file before reached nobody
  bool failed = false;
  InstallFailure* failure;
};

// Unregisters the grid control before its file goes; false when regsvr32
// cannot be started or fails. It runs as the installation's programs do: by
// its full path in the system folder, with an environment of the system's
// places and a temporary folder only administrators can change. A file
// that is gone (a removal that was cut off deleted it) has nothing left to
// unregister.
bool UnregisterGridControl(SharedRemoval* removal, const Text& path) {
  if (platform::GetAttributes(path.c_str()) == platform::kInvalidAttributes) {
    LogLine(Text("表格控件 ") + path + " 已不存在，无需注销");
    return true;
  }
  ChildPlaces places = {platform::SystemFolder(), platform::WindowsFolder(), PrivateFolder()};
  if (places.systemFolder.empty() || places.windowsFolder.empty() || places.tempFolder.empty()) {
    return Failed(removal->failure, "注销表格控件", "找不到 Windows 目录或系统目录，或无法创建临时目录。");
  }
  ProgramSetting setting = {places.systemFolder, ChildEnvironment(places)};
  Text regsvr32 = places.systemFolder + "\\regsvr32.exe";
  ProgramRun run = RunInstallationProgram(regsvr32, Quoted(regsvr32) + " /s /u " + Quoted(path),
                                          platform::kShowHide, places.systemFolder, setting);
  if (!run.started) return StepFailed(removal->failure, "注销表格控件", run.error);
  if (run.exitCode != 0) {
    return Failed(removal->failure, "注销表格控件",
                  Text("regsvr32 的退出代码为 ") + NumberText(run.exitCode) + "。");
  }
  return true;
}

// Deletes a shared file nobody counts any more; one in use is deleted when
// Windows next starts.
bool RemoveSharedFile(SharedRemoval* removal, const Text& path) {
  platform::SetLastErrorCode(0);
  bool removed = platform::RemoveFile(path.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除共享文件 ") + path, removed, error);
  if (removed || error == kFileNotFound || error == kPathNotFound) return true;
  if ((error == kAccessDenied || error == kSharingViolation) &&
      platform::RemoveAtRestart(path.c_str())) {
    LogLine(Text("文件正在使用，将在 Windows 下次启动时删除：") + path);
    return true;
  }
  return StepFailed(removal->failure, "删除系统目录中的共享文件", error);
}

// True for the shared items an installation of ours makes, and nothing
// else: a record in an install directory that others can write might name
// any file or key, and the removal runs with administrator rights.
bool IsOurSharedItem(const SharedRemoval& removal, const RecordLine& line) {
  if (line.kind == RecordKind::SharedKey) return SameTextIgnoringCase(line.path.c_str(), kDriverKey);
  if (removal.systemFolder.empty()) return false;
  return SameTextIgnoringCase(line.path.c_str(), (removal.systemFolder + kDriverFile).c_str()) ||
         SameTextIgnoringCase(line.path.c_str(), (removal.systemFolder + kGridControlFile).c_str());
}

// The decision an earlier run of this removal wrote for path, if any.
struct DecisionLookup {
  const char* path;
  bool found = false;
  RecordLine line;
};

void FindDecision(const RecordLine& line, void* context) {
  DecisionLookup* lookup = static_cast<DecisionLookup*>(context);
  if (line.kind == RecordKind::Released && SameTextIgnoringCase(line.path.c_str(), lookup->path)) {
    lookup->found = true;
    lookup->line = line;
  }
}

// What becomes of the shared item at path: the decision an earlier run of
// this removal wrote, else decide, which the record gets (on the disk)
// before anything is done by it, so that it is taken once only. False, with
// the failure stored, when the record cannot be written.
bool Decide(SharedRemoval* removal, const RecordLine& item, RecordLine* decision) {
  DecisionLookup lookup;
  lookup.path = item.path.c_str();
  ReadRecordText(removal->record->c_str(), FindDecision, &lookup);
  if (lookup.found) {
    *decision = lookup.line;
    LogLine(Text("上次卸载已经决定如何处理 ") + item.path + "，照此完成");
    return true;
  }
  *decision = RecordLine();
  decision->kind = RecordKind::Released;
  decision->path = item.path;
  if (item.kind == RecordKind::SharedKey) {
    decision->removeItem = removal->lastReleased && !item.preexisting;
  } else {
    SharedRelease release = PlanSharedRelease(item.path.c_str(), item.preexisting);
    decision->writeCount = release.writeCount;
    decision->count = release.count;
    decision->deleteValue = release.deleteValue;
    decision->removeItem = release.removeFile;
  }
  Text updated = *removal->record + RecordLineText(*decision);
  platform::SetLastErrorCode(0);
  bool written = WriteWholeFile(removal->recordPath->c_str(), updated);
  uint32_t error = platform::LastErrorCode();
  if (!written) {
    LogResult(Text("更新安装记录 ") + *removal->recordPath, false, error);
    return StepFailed(removal->failure, "更新安装记录", error);
  }
  *removal->record = updated;
  return true;
}

void ReleaseShared(const RecordLine& line, void* context) {
  SharedRemoval* removal = static_cast<SharedRemoval*>(context);
  if (removal->failed) return;
  if (line.kind != RecordKind::SharedKey && line.kind != RecordKind::SharedFile) return;
  if (!IsOurSharedItem(*removal, line)) {
    LogLine(Text("安装记录中的这一项不是本程序安装的，不处理：") + line.path);
    if (line.kind == RecordKind::SharedFile) removal->lastReleased = false;
    return;
  }
  RecordLine decision;
  if (!Decide(removal, line, &decision)) {
    removal->failed = true;
    return;
  }
  if (line.kind == RecordKind::SharedKey) {
    if (!decision.removeItem) {
      LogLine(Text("保留注册表项 HKLM\\") + line.path +
              (line.preexisting ? "（安装前已存在）" : "（还有其他程序使用驱动）"));
      return;
    }
    platform::SetLastErrorCode(0);
    bool removed = platform::DeleteMachineRegistryKey(line.path.c_str());
    uint32_t error = platform::LastErrorCode();
    if (!removed && error == kFileNotFound) removed = true;
    LogResult(Text("删除注册表项 HKLM\\") + line.path, removed, error);
    if (!removed) {
      StepFailed(removal->failure, "删除数据库驱动的注册表项", error);
      removal->failed = true;
    }
    return;
  }
  SharedRelease release = {decision.writeCount, decision.count, decision.deleteValue, decision.removeItem};
  removal->lastReleased = release.deleteValue;
  bool done = true;
  if (release.removeFile) {
    if (SameTextIgnoringCase(FileName(line.path.c_str()), kGridControlFile)) {
      done = UnregisterGridControl(removal, line.path);
    }
    done = done && RemoveSharedFile(removal, line.path);
  } else {
    LogLine(Text("保留共享文件 ") + line.path +
            (line.preexisting ? "（安装前已存在）"
                              : release.writeCount ? "（还有其他程序使用它）" : "（没有使用计数，无法判断谁在使用）"));
  }
  if (!done) {
    removal->failed = true;
    return;
  }
  // The count as decided, not one less than it is now: run again after a
  // cut-off, this writes the same.
  platform::SetLastErrorCode(0);
  bool stored = StoreSharedRelease(line.path.c_str(), release);
  uint32_t error = platform::LastErrorCode();
  if (!stored && !release.writeCount && error == kFileNotFound) stored = true;  // gone already
  LogResult(Text("共享文件计数 [") + line.path + "]：" +
                (release.writeCount ? Text("减为 ") + NumberText(release.count)
                                    : release.deleteValue ? Text("删除") : Text("不变")),
            stored, error);
  if (!stored) {
    StepFailed(removal->failure, "减少共享文件的使用计数", error);
    removal->failed = true;
  }
}

bool ReleaseSharedFiles(const Text& installDir, Text* record, InstallFailure* failure) {
  BeginStep(kReleaseShared);
  Text path = installDir + kInstalledListPath;
  SharedRemoval removal;
  removal.failure = failure;
  removal.record = record;
  removal.recordPath = &path;
  removal.systemFolder = GetSpecialFolder(platform::kFolderSystem);
  Text items = *record;  // the lines to walk; the record itself grows meanwhile
  ReadRecordText(items.c_str(), ReleaseShared, &removal);
  return !removal.failed;
}

// --- 5. The uninstaller itself ------------------------------------------

// A new folder only administrators can change at the root of the volume of
// path ("D:\"), named so that no later installation uses it again; "" when
// none can be made.
Text VolumeRootFolder(const Text& path) {
  const char* p = path.c_str();
  if (!p[0] || p[1] != ':' || p[2] != '\\') return Text();
  Text root(p, 3);
  for (int attempt = 1; attempt <= 20; ++attempt) {
    Text folder = root + "CorvaneUninstall-" + NumberText(platform::Milliseconds()) + "-" + NumberText(attempt);
    platform::SetLastErrorCode(0);
    if (platform::MakeAdminOnlyFolder(folder.c_str())) return folder;
    if (platform::LastErrorCode() != 183) break;
  }
  return Text();
}

// Moves the running uninstaller (a running program's file can be renamed,
// not deleted) into a new folder only administrators can write, below
// Windows' temporary folder, or at the root of its own volume where it lies
// on another; Windows deletes both when it next starts. The deletion is
// asked for by a path no installation uses again, never by the path in the
// application's folder. *moved receives where it went; false when it could
// not be moved.
bool MoveRunningUninstaller(const Text& uninstaller, Text* moved, UninstallOutcome* outcome) {
  const Text& temp = PrivateFolder();
  Text folder = temp;
  for (int place = 0; place < 2; ++place) {
    if (place == 1) {
      folder = VolumeRootFolder(uninstaller);
      outcome->leftUntilRestart = true;
    }
    if (folder.empty()) continue;
    *moved = folder + "\\" + kUninstallerName;
    platform::SetLastErrorCode(0);
    bool done = platform::MoveWithoutCopy(uninstaller.c_str(), moved->c_str());
    uint32_t error = platform::LastErrorCode();
    LogResult(Text("把卸载程序移到只有管理员能写的文件夹 ") + folder, done, error);
    if (done) {
      bool scheduled = platform::RemoveAtRestart(moved->c_str()) && platform::RemoveAtRestart(folder.c_str());
      LogLine(scheduled ? Text("它将在 Windows 下次启动时删除") : Text("无法安排它在下次启动时删除"));
      return true;
    }
    if (place == 1) platform::RemoveEmptyDirectory(folder.c_str());
    if (error != 17) break;  // ERROR_NOT_SAME_DEVICE: try its own volume
  }
  outcome->leftUntilRestart = false;
  return false;
}

// True for a drive's root ("D:\") given as the install directory.
bool IsRoot(const Text& installDir) {
  const char* p = installDir.c_str();
  return installDir.size() == 3 && p[1] == ':' && p[2] == '\\';
}

// The uninstaller leaves the application's folder, its record goes, and the
// application's folder and the install directory go where empty. The entry
// follows (RunUninstallSequence); should it fail, PutBack returns both, so
// that the removal can be run again.
bool RemoveUninstaller(const Text& installDir, const Text& uninstaller, Text* moved,
                       UninstallOutcome* outcome, InstallFailure* failure) {
  BeginStep(kRemoveUninstaller);
  if (!MoveRunningUninstaller(uninstaller, moved, outcome)) {
    return StepFailed(failure, "删除卸载程序", platform::LastErrorCode());
  }
  Text record = installDir + kInstalledListPath;
  platform::SetLastErrorCode(0);
  bool removed = platform::RemoveFile(record.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除安装记录 ") + record, removed, error);
  if (!removed && error != kFileNotFound) {
    platform::MoveWithoutCopy(moved->c_str(), uninstaller.c_str());
    return StepFailed(failure, "删除安装记录", error);
  }
  // The uninstaller's folder and the folders above it, then the install
  // directory, each when empty.
  for (Text own = OwnFolder(); !own.empty();) {
    Text folder = installDir + own;
    if (platform::RemoveEmptyDirectory(folder.c_str())) {
      LogLine(Text("删除文件夹 ") + folder);
    } else if (platform::GetAttributes(folder.c_str()) != platform::kInvalidAttributes) {
      LogLine(Text("保留文件夹（其中还有文件）：") + folder);
    }
    long cut = FindLastChar(own.c_str(), '\\');
    own = cut < 0 ? Text() : Text(own.c_str(), static_cast<size_t>(cut));
  }
  if (IsRoot(installDir)) return true;
  Text folder(installDir.c_str(), installDir.size() - 1);
  if (platform::RemoveEmptyDirectory(folder.c_str())) {
    LogLine(Text("删除安装目录 ") + folder);
  } else {
    LogLine(Text("保留安装目录 ") + folder + "（其中还有文件）");
  }
  return true;
}

// After the entry could not be removed: the record and the uninstaller go
// back where they were, so that the entry still leads to a removal.
void PutBack(const Text& installDir, const Text& uninstaller, const Text& moved, const Text& record) {
  Text own = installDir + OwnFolder();
  if (platform::GetAttributes(own.c_str()) == platform::kInvalidAttributes) {
    Text folder(installDir.c_str(), installDir.size() - 1);
    if (!IsRoot(installDir)) platform::MakeDirectory(folder.c_str());
    platform::MakeDirectory(own.c_str());
  }
  Text recordPath = installDir + kInstalledListPath;
  platform::SetLastErrorCode(0);
  platform::FileHandle file = platform::CreateAdminOnlyFile(recordPath.c_str());
  bool written = file && WriteAndClose(file, record.c_str(), static_cast<uint32_t>(record.size()));
  LogResult(Text("恢复安装记录 ") + recordPath, written, platform::LastErrorCode());
  platform::SetLastErrorCode(0);
  bool back = platform::MoveWithoutCopy(moved.c_str(), uninstaller.c_str());
  LogResult(Text("把卸载程序移回 ") + uninstaller, back, platform::LastErrorCode());
}

}  // namespace

bool RunUninstallSequence(const Text& installDir, const Text& uninstaller, RemovalReporter heard,
                          UninstallOutcome* outcome, InstallFailure* failure) {
  *outcome = UninstallOutcome();
  privateFolder = Text();
  reporter = heard;
  BeginStep(kReadRecord);
  Text recordPath = installDir + kInstalledListPath;
  Text record;
  platform::SetLastErrorCode(0);
  bool read = ReadWholeFile(recordPath.c_str(), &record);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("读取安装记录 ") + recordPath, read, error);
  if (!read) return StepFailed(failure, "读取安装记录", error);
  if (!ReadRecordText(record.c_str(), [](const RecordLine&, void*) {}, nullptr)) {
    return Failed(failure, "读取安装记录", Text("安装记录 ") + recordPath + " 已损坏。");
  }
  if (!RemoveApplicationFiles(installDir, record, outcome, failure) ||
      !RemoveShortcut(installDir, failure) || !ReleaseSharedFiles(installDir, &record, failure)) {
    return false;
  }
  Text moved;
  if (!RemoveUninstaller(installDir, uninstaller, &moved, outcome, failure)) return false;
  // Last, once everything else is done: Windows stops listing the program.
  BeginStep(kRemoveEntry);
  if (!UninstallEntryListsInstallation(installDir)) {
    LogLine("保留 Windows 程序列表中的卸载信息：它属于后来安装到另一个文件夹中的 Corvane房产中介系统");
  } else {
    platform::SetLastErrorCode(0);
    bool removed = RemoveUninstallEntry();
    error = platform::LastErrorCode();
    LogResult("删除 Windows 程序列表中的卸载信息", removed, error);
    if (!removed) {
      PutBack(installDir, uninstaller, moved, record);
      outcome->leftUntilRestart = false;
      return StepFailed(failure, "删除卸载信息", error);
    }
  }
  if (reporter) reporter(100, kRemovalDone);
  return true;
}
