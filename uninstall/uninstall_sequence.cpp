#include "uninstall/uninstall_sequence.h"

#include <stdint.h>
#include <stdlib.h>
#include <zlib.h>

#include "install/checked_files.h"
#include "install/child_environment.h"
#include "install/installed_files.h"
#include "install/shared_dlls.h"
#include "install/uninstall_entry.h"
#include "location/folders.h"
#include "payload/safe_folders.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/held_files.h"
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
    {"删除卸载信息", 85, "正在删除卸载信息…"},
    {"删除卸载程序", 95, "正在删除卸载程序…"},
};
const int kRemovalStepCount = sizeof kRemovalSteps / sizeof kRemovalSteps[0];
const char kRemovalDone[] = "卸载完成";

namespace {

const char kShortcutName[] = "Corvane房产中介系统.lnk";
const char kGridControlFile[] = "FlexCell.ocx";
const char kDriverFile[] = "OdbcFb.dll";
const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kSharingViolation = 32;


Text Quoted(const Text& path) { return Text("\"") + path + "\""; }

// A new folder below Windows' temporary folder that only administrators can
// change, under a name nobody can foretell (MakePrivateTempFolder), made at
// its first use and kept for the run: the temporary folder of the programs
// the removal starts, and where the uninstaller goes at its end. "" when none
// could be made.
Text privateFolder;
Text givenFolder;  // one the caller made so already, used instead when given

const Text& PrivateFolder() {
  if (!privateFolder.empty()) return privateFolder;
  if (!givenFolder.empty()) {
    privateFolder = givenFolder;
    return privateFolder;
  }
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
  kRemoveEntry,
  kRemoveUninstaller,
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

// --- Held folders, files opened once ----------------------------------------

// The folders the removal holds while it works in them: every level from the
// drive's root down, each checked (a folder, no link, where its path says)
// and kept from being renamed or replaced until it is let go.
FolderSet held = NoFolders();

// Reads the whole content of an opened file through its handle (at most
// 16 MiB); false, with the last error, when it cannot.
bool ReadThrough(platform::FileHandle handle, uint64_t size, Text* data) {
  if (size > (16u << 20)) {
    platform::SetLastErrorCode(8);  // ERROR_NOT_ENOUGH_MEMORY
    return false;
  }
  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (!buffer) return false;
  uint32_t total = 0;
  bool ok = true;
  while (ok && total < size) {
    uint32_t got = 0;
    ok = platform::ReadFromFile(handle, buffer + total, static_cast<uint32_t>(size) - total, &got) && got > 0;
    total += got;
  }
  if (ok) *data = Text(buffer, total);
  free(buffer);
  return ok;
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
  bool atTop = FindLastChar(line.path.c_str(), '\\') < 0;
  CheckedFile file;
  Text why;
  switch (OpenChecked(&held, path, false, &file, &why)) {
    case Opened::kGone:
      LogLine(Text("已不存在：") + path);
      return;
    case Opened::kRefused:
    case Opened::kUnread:
      LogLine(Text("保留（") + why + "，没有跟随也没有删除）：" + path);
      if (atTop) removal->keptAtTop += path + "\r\n";
      return;
    case Opened::kOpen:
      break;
  }
  // Its bytes are read through the handle that will delete it, which lets
  // nobody write meanwhile.
  uint64_t size = 0;
  uint32_t crc = 0;
  FileFate fate = HandleChecksum(file.handle, &size, &crc) ? JudgeContent(line, size, crc) : FileFate::Unread;
  if (fate != FileFate::Remove) {
    platform::CloseFile(file.handle);
    LogLine(Text("保留（安装后已改变或无法读取）：") + path);
    if (atTop) removal->keptAtTop += path + "\r\n";
    return;
  }
  // A file of ours that is read-only goes too (DeleteChecked): the attribute
  // keeps it from being changed, and it is as we installed it.
  if (!DeleteChecked(&file, Text("删除 ") + path)) {
    removal->failed = true;
    StepFailed(removal->failure, "删除应用程序文件", platform::LastErrorCode());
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

// True for the uninstaller's folder and the folders above it, relative to
// the install directory: they go with the uninstaller, last.
bool HoldsOwnFolder(const Text& relative) {
  Text own = OwnFolder();
  size_t length = relative.size();
  return SameTextIgnoringCase(relative.c_str(), own.c_str()) ||
         (length < own.size() && own.c_str()[length] == '\\' &&
          SameTextIgnoringCase(Text(own.c_str(), length).c_str(), relative.c_str()));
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

// How removing one empty folder went.
enum class FolderFate { kRemoved, kGone, kRefused, kNotEmpty };

// Removes the folder at path when it is empty, opened once without
// following, checked (a folder, no link, where its held parent says) and
// deleted by that handle. No hold of ours may lie on it: the holds so far
// are let go first, and only the levels above it are held again.
FolderFate RemoveFolder(const Text& path) {
  ReleaseFolders(&held);
  CheckedFile folder;
  Text why;
  switch (OpenChecked(&held, path, true, &folder, &why)) {
    case Opened::kGone:
      return FolderFate::kGone;
    case Opened::kRefused:
      LogLine(Text("保留（不再是安装时的文件夹：") + why + "）：" + path);
      return FolderFate::kRefused;
    case Opened::kUnread:
      LogLine(Text("保留文件夹（") + why + "）：" + path);
      return FolderFate::kNotEmpty;
    case Opened::kOpen:
      break;
  }
  platform::SetLastErrorCode(0);
  if (platform::DeleteByHandle(folder.handle)) {
    LogLine(Text("删除文件夹 ") + path);
    return FolderFate::kRemoved;
  }
  return FolderFate::kNotEmpty;  // 145: something is still in it
}

// Removes the record's folders that are empty now, the deepest first (the
// record lists a folder before what lies in it), and collects what the
// remaining top folders still hold. The folder of the uninstaller goes last,
// with it (RemoveLeftUninstaller).
void RemoveEmptyFolders(const Text& installDir, const Text& folders, UninstallOutcome* outcome) {
  const char* start = folders.c_str();
  const char* end = start + folders.size();
  while (end > start) {
    const char* line = end - 1;  // at the "\n" closing this line
    while (line > start && line[-1] != '\n') --line;
    Text relative(line, static_cast<size_t>(end - 1 - line));
    end = line;
    Text path = installDir + relative;
    bool top = FindLastChar(relative.c_str(), '\\') < 0;
    if (HoldsOwnFolder(relative)) {
      CollectKept(installDir, path, outcome);  // what else it holds stays with it
      continue;
    }
    if (RemoveFolder(path) == FolderFate::kNotEmpty && top) {
      CollectKept(installDir, path, outcome);  // a top folder that stays: what keeps it
      LogLine(Text("保留文件夹（其中还有文件）：") + path);
    }
  }
  ReleaseFolders(&held);
}

bool RemoveApplicationFiles(const Text& installDir, const Text& record, UninstallOutcome* outcome,
                            InstallFailure* failure) {
  BeginStep(kRemoveFiles);
  FileRemoval removal;
  removal.installDir = &installDir;
  removal.failure = failure;
  bool whole = ReadRecordText(record.c_str(), RemoveListedFile, &removal);
  ReleaseFolders(&held);
  if (!whole && !removal.failed) {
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
  CheckedFile file;
  Text why;
  Opened opened = OpenChecked(&held, link, false, &file, &why);
  if (opened == Opened::kGone) {
    ReleaseFolders(&held);
    LogLine(Text("桌面上没有快捷方式 ") + link);
    return true;
  }
  // Where it leads is read from the bytes that the handle that deletes it
  // read, by the shell's parser from memory: never from the file again.
  Text bytes, target;
  bool read = opened == Opened::kOpen && ReadThrough(file.handle, file.facts.size, &bytes);
  bool com = read && platform::InitializeCom();
  read = com && platform::ShellLinkTargetOf(bytes, &target);
  if (com) platform::UninitializeCom();
  Text ours = installDir + kApplicationProgram;
  if (!read || !SameTextIgnoringCase(target.c_str(), ours.c_str())) {
    if (file.handle) platform::CloseFile(file.handle);
    ReleaseFolders(&held);
    LogLine(Text("保留快捷方式 ") + link + "：" +
            (opened != Opened::kOpen ? why : read ? Text("它指向 ") + target : Text("无法读取它指向哪里")));
    return true;
  }
  bool removed = DeleteChecked(&file, Text("删除快捷方式 ") + link);
  uint32_t error = platform::LastErrorCode();
  ReleaseFolders(&held);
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
  Text* warnings;  // the outcome's
};

// Unregisters the grid control before its file goes. A regsvr32 that cannot
// be started or fails is a warning, not a stop: a control whose library
// went (a dependency removed by another program) fails the same way at
// every try, and the removal would never end; its file and count go all
// the same, and the box says so. It runs as the installation's programs do: by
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
  if (run.started && run.exitCode == 0) return true;
  Text why = run.started ? Text("regsvr32 的退出代码为 ") + NumberText(run.exitCode) : ErrorReason(run.error);
  LogLine(Text("警告：没有能注销表格控件 ") + path + "（" + why + "），继续卸载");
  *removal->warnings += Text("表格控件 ") + path + " 没有能注销（" + why + "）。\r\n";
  return true;
}

// Deletes a shared file nobody counts any more. One in use is renamed into
// the removal's own folder, which only administrators may change, and only
// that name is deleted when Windows next starts: deleted at the restart by
// its own path, it would take with it the file a new installation put
// there before the restart.
bool RemoveSharedFile(SharedRemoval* removal, const Text& path) {
  platform::SetLastErrorCode(0);
  bool removed = platform::RemoveFile(path.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除共享文件 ") + path, removed, error);
  if (removed || error == kFileNotFound || error == kPathNotFound) return true;
  if (error == kAccessDenied || error == kSharingViolation) {
    const Text& folder = PrivateFolder();
    Text aside = folder + "\\" + FileNameOf(path.c_str());
    platform::SetLastErrorCode(0);
    if (!folder.empty() && platform::MoveWithoutCopy(path.c_str(), aside.c_str()) &&
        platform::RemoveAtRestart(aside.c_str())) {
      platform::RemoveAtRestart(folder.c_str());
      LogLine(Text("文件正在使用，已改名为 ") + aside + "，将在 Windows 下次启动时删除：" + path);
      return true;
    }
    if (platform::LastErrorCode()) error = platform::LastErrorCode();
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

// Adds line at the end of the record at path, opened without following a
// link at its name, refused when it is a link, a folder or has a second
// name, and written only when it lies where its held folder says. False,
// with the last error, when it cannot be written completely.
bool AppendToRecord(const Text& path, const Text& line) {
  long cut = FindLastChar(path.c_str(), '\\');
  Text folder(path.c_str(), cut < 0 ? 0 : static_cast<size_t>(cut));
  FolderVerdict verdict = HoldFolder(&held, folder.c_str(), HoldRules{false, false, false});
  bool written = false;
  uint32_t error = 5;  // ERROR_ACCESS_DENIED: a folder that is no longer ours
  if (verdict.problem == FolderProblem::kNone) {
    Text expected = PlaceIn(*FindHeld(&held, folder.c_str())) + FileNameOf(path.c_str());
    platform::FileHandle file = platform::OpenExistingForUpdate(path.c_str());
    error = platform::LastErrorCode();
    if (file && !SameTextIgnoringCase(platform::FinalPath(file).c_str(), expected.c_str())) {
      platform::CloseFile(file);
      file = nullptr;
      error = 5;
    }
    // On the disk before the release it announces: after a power cut the
    // release is taken once, never twice.
    if (file && platform::SeekFile(file, 0, 2, nullptr)) {
      written = WriteAndClose(file, line.c_str(), static_cast<uint32_t>(line.size()));
      error = platform::LastErrorCode();
    } else if (file) {
      error = platform::LastErrorCode();
      platform::CloseFile(file);
    }
  }
  ReleaseFolders(&held);
  platform::SetLastErrorCode(error);
  return written;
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
  Text line = RecordLineText(*decision);
  Text updated = *removal->record + line;
  platform::SetLastErrorCode(0);
  bool written = AppendToRecord(*removal->recordPath, line);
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
    if (SameTextIgnoringCase(FileNameOf(line.path.c_str()), kGridControlFile)) {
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

bool ReleaseSharedFiles(const Text& installDir, Text* record, Text* warnings, InstallFailure* failure) {
  BeginStep(kReleaseShared);
  Text path = installDir + kInstalledListPath;
  SharedRemoval removal;
  removal.failure = failure;
  removal.warnings = warnings;
  removal.record = record;
  removal.recordPath = &path;
  removal.systemFolder = GetSpecialFolder(platform::kFolderSystem);
  Text items = *record;  // the lines to walk; the record itself grows meanwhile
  ReadRecordText(items.c_str(), ReleaseShared, &removal);
  return !removal.failed;
}

// --- 5. The record ---------------------------------------------------------

// Deletes the record, opened once and checked, by its handle, once the
// entry has gone: until then the record and the uninstaller lead to the
// removal. The uninstaller itself goes when it no longer runs
// (RemoveLeftUninstaller).
bool RemoveRecord(const Text& installDir, InstallFailure* failure) {
  BeginStep(kRemoveUninstaller);
  Text record = installDir + kInstalledListPath;
  CheckedFile file;
  Text why;
  Opened opened = OpenChecked(&held, record, false, &file, &why);
  bool removed = true;
  uint32_t error = 0;
  if (opened == Opened::kOpen) {
    removed = DeleteChecked(&file, Text("删除安装记录 ") + record);
    error = platform::LastErrorCode();
  } else if (opened != Opened::kGone) {
    LogLine(Text("保留安装记录 ") + record + "：" + why);
  }
  ReleaseFolders(&held);
  return removed || StepFailed(failure, "删除安装记录", error);
}

}  // namespace

bool ReadCheckedFile(const Text& path, Text* data, Text* why) {
  CheckedFile file;
  Opened opened = OpenChecked(&held, path, false, &file, why);
  bool read = false;
  if (opened == Opened::kGone) {
    *why = ErrorReason(kFileNotFound);
  } else if (opened == Opened::kOpen) {
    read = ReadThrough(file.handle, file.facts.size, data);
    if (!read) *why = ErrorReason(platform::LastErrorCode());
    platform::CloseFile(file.handle);
  }
  ReleaseFolders(&held);
  if (!read) platform::SetLastErrorCode(opened == Opened::kGone ? kFileNotFound : kAccessDenied);
  return read;
}

bool RunUninstallSequence(const Text& installDir, const Text& tempFolder, RemovalReporter heard,
                          UninstallOutcome* outcome, InstallFailure* failure) {
  *outcome = UninstallOutcome();
  privateFolder = Text();
  givenFolder = tempFolder;
  reporter = heard;
  BeginStep(kReadRecord);
  Text recordPath = installDir + kInstalledListPath;
  Text record, why;
  platform::SetLastErrorCode(0);
  bool read = ReadCheckedFile(recordPath, &record, &why);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("读取安装记录 ") + recordPath, read, read ? 0 : error);
  if (!read && error == kFileNotFound && !UninstallEntryExists()) {
    // A removal that ended after the entry went and before the uninstaller
    // did: nothing is left but the uninstaller and its folders.
    LogLine("安装记录和卸载信息都已删除：上次卸载只剩卸载程序本身没有删除，现在完成");
    if (reporter) reporter(100, kRemovalDone);
    return true;
  }
  if (!read) return Failed(failure, "读取安装记录", why);
  if (!IsWholeRecord(record)) {
    return Failed(failure, "读取安装记录", Text("安装记录 ") + recordPath + " 已损坏。");
  }
  if (!RemoveApplicationFiles(installDir, record, outcome, failure) ||
      !RemoveShortcut(installDir, failure) || !ReleaseSharedFiles(installDir, &record, &outcome->warnings, failure)) {
    return false;
  }
  // Once everything else is done: Windows stops listing the program. Only
  // the record and the uninstaller, which lead to this removal, are left
  // until then, so that a removal that fails here can be run again.
  BeginStep(kRemoveEntry);
  if (!UninstallEntryListsInstallation(installDir)) {
    LogLine("保留 Windows 程序列表中的卸载信息：它属于后来安装到另一个文件夹中的 Corvane房产中介系统");
  } else {
    platform::SetLastErrorCode(0);
    bool removed = RemoveUninstallEntry();
    error = platform::LastErrorCode();
    LogResult("删除 Windows 程序列表中的卸载信息", removed, error);
    if (!removed) return StepFailed(failure, "删除卸载信息", error);
  }
  // The released counts and the entry reach the disk before the record and
  // the uninstaller go: after a power cut the entry never leads to nothing.
  platform::SetLastErrorCode(0);
  if (!platform::FlushMachineRegistry()) {
    error = platform::LastErrorCode();
    LogResult("把注册表的改动写到磁盘", false, error);
    return StepFailed(failure, "删除卸载信息", error);
  }
  if (!RemoveRecord(installDir, failure)) return false;
  if (reporter) reporter(100, kRemovalDone);
  return true;
}

void RemoveLeftUninstaller(const Text& installDir, const Text& bytes) {
  // The uninstaller that was started from the list of programs: deleted by
  // its handle when it is still as this copy was made from it.
  Text uninstaller = installDir + kUninstallerPath;
  RecordLine expected;
  expected.size = bytes.size();
  expected.crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.c_str()), static_cast<uInt>(bytes.size())));
  // Windows lets go of a program's file a moment after its process has
  // ended: a file still mapped cannot be deleted yet (5) and is tried again.
  for (int attempt = 1; attempt <= 10; ++attempt) {
    CheckedFile file;
    Text why;
    Opened opened = OpenChecked(&held, uninstaller, false, &file, &why);
    if (opened == Opened::kGone) break;
    if (opened != Opened::kOpen) {
      LogLine(Text("保留 ") + uninstaller + "：" + why);
      break;
    }
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!HandleChecksum(file.handle, &size, &crc) || JudgeContent(expected, size, crc) != FileFate::Remove) {
      platform::CloseFile(file.handle);
      LogLine(Text("保留 ") + uninstaller + "：它与本卸载程序不同");
      break;
    }
    if (DeleteChecked(&file, Text("删除卸载程序 ") + uninstaller)) break;
    uint32_t error = platform::LastErrorCode();
    if ((error != kAccessDenied && error != kSharingViolation) || attempt == 10) break;
    ReleaseFolders(&held);
    platform::Pause(300);
  }
  // The uninstaller's folder and the folders above it, then the install
  // directory, each when empty.
  FolderFate fate = FolderFate::kRemoved;
  for (Text own = OwnFolder(); !own.empty();) {
    Text folder = installDir + own;
    fate = RemoveFolder(folder);
    if (fate == FolderFate::kNotEmpty) LogLine(Text("保留文件夹（其中还有文件）：") + folder);
    long cut = FindLastChar(own.c_str(), '\\');
    own = cut < 0 ? Text() : Text(own.c_str(), static_cast<size_t>(cut));
  }
  if (!IsDriveRoot(installDir)) {
    Text folder(installDir.c_str(), installDir.size() - 1);
    fate = RemoveFolder(folder);
    if (fate == FolderFate::kRemoved) LogLine(Text("删除安装目录 ") + folder);
    if (fate == FolderFate::kNotEmpty) LogLine(Text("保留安装目录 ") + folder + "（其中还有文件）");
  }
  ReleaseFolders(&held);
}
