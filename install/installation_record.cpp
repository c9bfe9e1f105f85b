#include "install/installation_record.h"

#include <initializer_list>

#include <stdint.h>
#include <string.h>

#include "install/install_journal.h"
#include "install/installed_files.h"
#include "install/shared_dlls.h"
#include "install/uninstall_entry.h"
#include "location/folders.h"
#include "payload/archive.h"
#include "payload/held_payload.h"
#include "payload/payload_store.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace {

const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const char kDriverFile[] = "OdbcFb.dll";
const char kGridControlFile[] = "FlexCell.ocx";

// A shared item as it was before this installation changed anything.
struct Before {
  bool counted;  // an earlier installation of ours counts it: its record names it
  bool existed;  // there before our first installation
  // A removal of that installation decided to release it (its X line) and
  // may have been cut off before the count was written: the count is
  // taken as that release leaves it, whether it was written or not.
  bool released;
  bool releasedHasCount;   // the release leaves a count ...
  uint32_t releasedCount;  // ... of this
};

Before driverFile = {false, false, false, false, 0};
Before gridFile = {false, false, false, false, 0};
Before driverKey = {false, false, false, false, 0};

// The record of an earlier installation of ours in installDir ("" when
// none, or when it cannot be read whole), read before anything changed.
Text previousRecord;
Text previousDir;

// The user's files this installation kept, full paths, CR LF after each.
Text keptFiles;

// The record's folder and file lines of the archive just installed, and
// the bytes its files hold.
Text archiveLines;
uint64_t archiveBytes = 0;


// One shared item looked for in an earlier record.
struct Lookup {
  RecordKind kind;
  const char* path;
  Before* before;
};

void FindShared(const RecordLine& line, void* context) {
  Lookup* lookup = static_cast<Lookup*>(context);
  if (!SameTextIgnoringCase(line.path.c_str(), lookup->path)) return;
  if (line.kind == lookup->kind) {
    lookup->before->counted = true;
    lookup->before->existed = line.preexisting;
  } else if (line.kind == RecordKind::Released) {
    // A removal that did not finish has released our reference already, or
    // was about to: finished here, once, as it decided. What it was to
    // take away as ours was never there before us.
    Before* before = lookup->before;
    before->counted = false;
    before->released = true;
    before->releasedHasCount = line.writeCount;
    before->releasedCount = line.writeCount ? line.count : 0;
    if (line.removeItem) before->existed = false;
  }
}

// Adds a shared item's line (and a removal's release of one) to the record
// text at context.
void KeepSharedLine(const RecordLine& line, void* context) {
  if (line.kind == RecordKind::SharedFile || line.kind == RecordKind::SharedKey || line.kind == RecordKind::Released) {
    *static_cast<Text*>(context) += RecordLineText(line);
  }
}

// Fills *before for one item: what the earlier record says of it when it
// names it, else whether it is there now.
void NoteItem(const Text& record, RecordKind kind, const Text& path, bool thereNow, Before* before) {
  *before = Before{false, thereNow, false, false, 0};
  Lookup lookup = {kind, path.c_str(), before};
  if (!record.empty()) ReadRecordText(record.c_str(), FindShared, &lookup);
}

// True when lines (record lines) hold the Folder line of path, letters
// without case.
bool HasFolderLine(const Text& lines, const Text& path) {
  return FindPathLine(lines.c_str(), 'D', 1, path.c_str()) != nullptr;
}

// Adds a Folder line for every folder above path (below the install
// directory) that lines do not hold yet, the topmost first: an archive
// need not list its folders, and the removal takes away what was recorded.
void AddParentFolders(Text* lines, const char* path) {
  for (const char* p = path; *p; p = NextChar(p)) {
    if (*p != '\\') continue;
    Text folder(path, static_cast<size_t>(p - path));
    if (HasFolderLine(*lines, folder)) continue;
    RecordLine line;
    line.kind = RecordKind::Folder;
    line.path = folder;
    *lines += RecordLineText(line);
  }
}

void AddArchiveEntry(const ArchiveEntryInfo& entry, void* context) {
  Text* lines = static_cast<Text*>(context);
  AddParentFolders(lines, entry.path);
  if (entry.directory && HasFolderLine(*lines, entry.path)) return;
  RecordLine line;
  line.kind = entry.directory ? RecordKind::Folder : RecordKind::File;
  line.path = entry.path;
  line.size = entry.size;
  line.crc = entry.crc;
  *lines += RecordLineText(line);
  if (!entry.directory) archiveBytes += entry.size;
}

// Writes size bytes at data as a new file at path that only administrators
// may change, even in an install folder that others may change: the
// uninstaller runs with administrator rights and trusts its record. Whatever
// lies at path goes first (an earlier installation's copy, or a file
// somebody else put there); nothing is written through a link. False, with
// the last error, when it cannot be written completely.
bool WriteAdminOnly(const Text& path, const void* data, uint32_t size) {
  platform::SetLastErrorCode(0);
  // What lies there is moved aside, so that a failure brings it back.
  FileSum sum = SumOf(data, size);
  if (!JournalFileWrite(path, &sum, false)) return false;
  if (platform::GetAttributes(path.c_str()) != platform::kInvalidAttributes &&
      !platform::RemoveFile(path.c_str())) {
    return false;
  }
  platform::FileHandle file = platform::CreateAdminOnlyFile(path.c_str());
  if (!file) return false;
  return WriteAndClose(file, data, size);
}

// Counts the shared file at path as ours and adds its S line to *record;
// false with *failure when the count cannot be written.
bool CountShared(const Text& path, const Before& before, Text* record, InstallFailure* failure) {
  uint32_t count = before.released
                       ? SharedCountAfterInstall(false, before.existed, before.releasedHasCount, before.releasedCount)
                       : PlanSharedReference(path.c_str(), before.counted, before.existed);
  Intended intended = {nullptr, count};
  platform::SetLastErrorCode(0);
  bool counted = JournalRegistryValue(kSharedDllsKey, path.c_str(), &intended) &&
                 platform::WriteMachineRegistryNumber(kSharedDllsKey, path.c_str(), count);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("共享文件计数 HKLM\\") + kSharedDllsKey + " [" + path + "] = " + NumberText(count) +
                (before.existed ? "（安装前已存在，卸载时不会删除）" : ""),
            counted, error);
  if (!counted) return Failed(failure, "无法登记系统目录中的共享文件。", ErrorReason(error));
  RecordLine line;
  line.kind = RecordKind::SharedFile;
  line.path = path;
  line.preexisting = before.existed;
  *record += RecordLineText(line);
  return true;
}

// How the log describes a shared item before the installation.
Text Described(const Before& before) {
  if (before.counted) {
    return before.existed ? " 已由本程序登记（本程序首次安装前就已存在）" : " 已由本程序登记";
  }
  return before.existed ? " 已存在" : " 不存在";
}

}  // namespace

InstallChoice ChooseArchiveFile(const ArchiveEntryInfo& entry) {
  RecordLine line;
  bool recorded = !previousRecord.empty() && FindRecordedFile(previousRecord.c_str(), entry.path, &line);
  Text path = previousDir + entry.path;
  DiskFile disk = LookAtFile(path.c_str(), entry.size, recorded ? line.size : entry.size);
  InstallChoice choice = ChooseForInstall(entry.path, disk, recorded ? &line : nullptr, entry.size, entry.crc);
  if (choice == InstallChoice::kUsers) {
    LogLine(Text("保留（与安装程序中的不同，") +
            (recorded ? "上次安装后已改变" : "不是本程序上次安装的或没有可用的安装记录") + "，不覆盖）：" + path);
    keptFiles += path + "\r\n";
  }
  return choice;
}

const Text& KeptUserFiles() { return keptFiles; }

void NoteMachineBeforeInstall(const Text& installDir) {
  Text record;
  Text recordPath = InstalledListOf(installDir);
  // A record that cannot be read whole is taken for none as to its files,
  // and with none every existing file but our programs that differs from
  // the archive's copy is the user's: an unreadable record never replaces
  // more. Its shared items, which a record names first, are read as far as
  // it reads: a damaged end never turns what we put there into something
  // that was there before us, which would never be removed.
  bool unreadable = false;
  Text shared;
  if (platform::Exists(recordPath.c_str()) &&
      (!ReadWholeFile(recordPath.c_str(), &record) || !IsWholeRecord(record))) {
    shared = kRecordHeader;
    ReadRecordText(record.c_str(), KeepSharedLine, &shared);
    record = Text();
    unreadable = true;
  }
  const Text& items = unreadable ? shared : record;
  Text system = GetSpecialFolder(platform::kFolderSystem);
  Text driver = system + kDriverFile;
  Text grid = system + kGridControlFile;
  NoteItem(items, RecordKind::SharedFile, driver, platform::Exists(driver.c_str()), &driverFile);
  NoteItem(items, RecordKind::SharedFile, grid, platform::Exists(grid.c_str()), &gridFile);
  NoteItem(items, RecordKind::SharedKey, kDriverKey, platform::MachineRegistryKeyExists(kDriverKey),
           &driverKey);
  previousRecord = record;
  previousDir = installDir;
  archiveLines = Text();
  archiveBytes = 0;
  keptFiles = Text();
  LogLine(Text("安装前：") +
          (unreadable ? "本程序以前的安装记录无法完整读取：其中的文件当作没有记录，共享组件按能读出的部分"
                      : record.empty() ? "没有本程序以前的安装记录" : "找到本程序以前的安装记录") +
          "；" + driver + Described(driverFile) + "；" + grid + Described(gridFile) + "；驱动的注册表项" +
          Described(driverKey));
}

bool NoteInstalledArchive(const char* archivePath, InstallFailure* failure) {
  archiveLines = Text();
  archiveBytes = 0;
  ExtractFailure stopped;
  if (ListArchive(archivePath, AddArchiveEntry, &archiveLines, &stopped)) return true;
  Text why = stopped.error ? ErrorReason(stopped.error) : Text("压缩包 ") + stopped.problem + "。";
  LogLine(Text("读取 ") + archivePath + " 的目录：失败，" + why);
  return Failed(failure, "无法读取应用程序压缩包的目录。", why);
}

namespace {

// The removal of the earlier installation's files that the new archive no
// longer has.
struct Dropping {
  Text folders;  // the earlier record's folder paths the new archive lacks, "\n" after each
  bool failed = false;
  InstallFailure* failure;
};

void DropFile(const RecordLine& line, void* context) {
  Dropping* dropping = static_cast<Dropping*>(context);
  if (dropping->failed) return;
  if (line.kind == RecordKind::Folder) {
    if (!HasFolderLine(archiveLines, line.path)) dropping->folders += line.path + "\n";
    return;
  }
  RecordLine kept;
  if (line.kind != RecordKind::File || FindRecordedFile(archiveLines.c_str(), line.path.c_str(), &kept)) {
    return;
  }
  Text path = previousDir + line.path;
  switch (JudgeInstalledFile(previousDir, line)) {
    case FileFate::Gone:
      return;
    case FileFate::Changed:
    case FileFate::Unread:
      LogLine(Text("保留（新版本不再包含它，但上次安装后已改变）：") + path);
      keptFiles += path + "\r\n";
      return;
    case FileFate::Remove:
      break;
  }
  platform::SetLastErrorCode(0);
  bool removed = JournalFileRemoval(path);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("删除新版本不再包含的 ") + path, removed, error);
  if (!removed) {
    dropping->failed = true;
    Failed(dropping->failure, "无法删除旧版本的文件。", Text("文件 ") + path + "：" + ErrorReason(error));
  }
}

}  // namespace

bool RemoveDroppedFiles(InstallFailure* failure) {
  if (previousRecord.empty()) return true;
  Dropping dropping;
  dropping.failure = failure;
  ReadRecordText(previousRecord.c_str(), DropFile, &dropping);
  if (dropping.failed) return false;
  // Their folders, the deepest first, where they are empty now.
  const char* start = dropping.folders.c_str();
  const char* end = start + dropping.folders.size();
  while (end > start) {
    const char* line = end - 1;
    while (line > start && line[-1] != '\n') --line;
    Text path = previousDir + Text(line, static_cast<size_t>(end - 1 - line));
    end = line;
    uint32_t attributes = platform::GetAttributes(path.c_str());
    if (attributes == platform::kInvalidAttributes || !(attributes & platform::kAttributeDirectory) ||
        (attributes & platform::kAttributeReparsePoint)) {
      continue;
    }
    // Noted first: a cut right after the removal still brings it back.
    if (!JournalFolderRemoved(path)) continue;
    if (platform::RemoveEmptyDirectory(path.c_str())) LogLine(Text("删除新版本不再包含的空文件夹 ") + path);
  }
  return true;
}

bool RecordInstallation(const Text& installDir, InstallFailure* failure) {
  // The uninstaller: a program of its own, written like every payload.
  Text uninstaller = installDir + kUninstallerPath;
  platform::SetLastErrorCode(0);
  bool written = WriteAdminOnly(uninstaller, PayloadData(PayloadUninstaller),
                                PayloadLength(PayloadUninstaller));
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("写出卸载程序 ") + uninstaller, written, error);
  if (!written) return Failed(failure, "无法写出卸载程序。", ErrorReason(error));

  // The counts before the record: a record naming a file that was not
  // counted would make its removal take away another program's count.
  Text system = GetSpecialFolder(platform::kFolderSystem);
  Text shared;
  uint64_t sharedBytes = PayloadLength(PayloadOdbcDriver);
  if (!CountShared(system + kDriverFile, driverFile, &shared, failure)) return false;
  RecordLine key;
  key.kind = RecordKind::SharedKey;
  key.path = kDriverKey;
  key.preexisting = driverKey.existed;
  shared += RecordLineText(key);
  // The grid control is ours only when the installation put it there: it
  // is left alone when its class worked already.
  Text grid = system + kGridControlFile;
  if (gridFile.counted || FileMatchesPayload(grid.c_str(), PayloadGridControl)) {
    if (!CountShared(grid, gridFile, &shared, failure)) return false;
    sharedBytes += PayloadLength(PayloadGridControl);
  } else {
    LogLine(Text("表格控件 ") + grid + " 不是本次安装的，不登记");
  }

  Text recordPath = installDir + kInstalledListPath;
  // The shared items first: what a damaged record still holds of its start
  // keeps them ours (NoteMachineBeforeInstall).
  Text record = Text(kRecordHeader) + shared + archiveLines;
  platform::SetLastErrorCode(0);
  written = WriteAdminOnly(recordPath, record.c_str(), static_cast<uint32_t>(record.size()));
  error = platform::LastErrorCode();
  LogResult(Text("写出安装记录 ") + recordPath, written, error);
  if (!written) return Failed(failure, "无法写出安装记录。", ErrorReason(error));
  // An earlier version's uninstaller and record beside the program: the new
  // ones replace them, and the entry will name the new one.
  for (const char* earlier : {kEarlierUninstallerPath, kEarlierInstalledListPath}) {
    Text path = installDir + earlier;
    if (!platform::Exists(path.c_str())) continue;
    platform::SetLastErrorCode(0);
    bool removed = JournalFileRemoval(path);
    error = platform::LastErrorCode();
    LogResult(Text("删除早先版本放在程序旁边的 ") + path, removed, error);
    if (!removed) return Failed(failure, "无法删除早先版本的卸载程序。", ErrorReason(error));
  }

  platform::LocalTime now = platform::CurrentLocalTime();
  // The entry's values as they were, so that a failure lists what was listed.
  uint64_t bytes = archiveBytes + PayloadLength(PayloadUninstaller) + record.size() + sharedBytes;
  EntryValue values[kEntryValueCount];
  DescribeUninstallEntry(installDir, bytes, InstallDate{now.year, now.month, now.day}, values);
  platform::SetLastErrorCode(0);
  written = true;
  for (const EntryValue& value : values) {
    Intended intended = {value.number ? nullptr : value.text.c_str(), value.value};
    written = written && JournalRegistryValue(kUninstallKey, value.name, &intended);
  }
  written = written && WriteUninstallEntry(values);
  error = platform::LastErrorCode();
  LogResult(Text("写入卸载信息 HKLM\\") + kUninstallKey, written, error);
  if (!written) return Failed(failure, "无法在 Windows 的程序列表中登记本程序。", ErrorReason(error));
  return true;
}
