#include "install/installation_record.h"

#include <stdint.h>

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
};

Before driverFile = {false, false};
Before gridFile = {false, false};
Before driverKey = {false, false};

// The record of an earlier installation of ours in installDir ("" when
// none), read before anything changed.
Text previousRecord;
Text previousDir;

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
  if (line.kind == lookup->kind && SameTextIgnoringCase(line.path.c_str(), lookup->path)) {
    lookup->before->counted = true;
    lookup->before->existed = line.preexisting;
  }
}

// Fills *before for one item: what the earlier record says of it when it
// names it, else whether it is there now.
void NoteItem(const Text& record, RecordKind kind, const Text& path, bool thereNow, Before* before) {
  *before = Before{false, thereNow};
  Lookup lookup = {kind, path.c_str(), before};
  if (!record.empty()) ReadRecordText(record.c_str(), FindShared, &lookup);
}

void AddArchiveEntry(const ArchiveEntryInfo& entry, void* context) {
  RecordLine line;
  line.kind = entry.directory ? RecordKind::Folder : RecordKind::File;
  line.path = entry.path;
  line.size = entry.size;
  line.crc = entry.crc;
  *static_cast<Text*>(context) += RecordLineText(line);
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
  uint32_t count = 0;
  platform::SetLastErrorCode(0);
  bool counted = AddSharedReference(path.c_str(), before.counted, before.existed, &count);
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

// Keeps a file of the earlier installation that has changed since.
bool KeepChanged(const char* path, void*) {
  RecordLine line;
  if (!FindRecordedFile(previousRecord.c_str(), path, &line)) return false;
  FileFate fate = JudgeInstalledFile(previousDir, line);
  if (fate != FileFate::Changed && fate != FileFate::Unread) return false;
  LogLine(Text("保留（上次安装后已改变，不覆盖）：") + previousDir + path);
  return true;
}

const ExtractFilter kKeepChanged = {KeepChanged, nullptr};

// How the log describes a shared item before the installation.
Text Described(const Before& before) {
  if (before.counted) {
    return before.existed ? " 已由本程序登记（本程序首次安装前就已存在）" : " 已由本程序登记";
  }
  return before.existed ? " 已存在" : " 不存在";
}

}  // namespace

const ExtractFilter* ChangedFilesFilter() { return previousRecord.empty() ? nullptr : &kKeepChanged; }

void NoteMachineBeforeInstall(const Text& installDir) {
  Text record;
  Text recordPath = installDir + kInstalledListPath;
  // A record that cannot be read whole is taken for none: the earlier
  // files are then all replaced, as before there were records.
  if (platform::Exists(recordPath.c_str()) &&
      (!ReadWholeFile(recordPath.c_str(), &record) ||
       !ReadRecordText(record.c_str(), [](const RecordLine&, void*) {}, nullptr))) {
    record = Text();
  }
  Text system = GetSpecialFolder(platform::kFolderSystem);
  Text driver = system + kDriverFile;
  Text grid = system + kGridControlFile;
  NoteItem(record, RecordKind::SharedFile, driver, platform::Exists(driver.c_str()), &driverFile);
  NoteItem(record, RecordKind::SharedFile, grid, platform::Exists(grid.c_str()), &gridFile);
  NoteItem(record, RecordKind::SharedKey, kDriverKey, platform::MachineRegistryKeyExists(kDriverKey),
           &driverKey);
  previousRecord = record;
  previousDir = installDir;
  archiveLines = Text();
  archiveBytes = 0;
  LogLine(Text("安装前：") + (record.empty() ? "没有本程序以前的安装记录" : "找到本程序以前的安装记录") +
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
  Text record = Text(kRecordHeader) + archiveLines + shared;
  platform::SetLastErrorCode(0);
  written = WriteAdminOnly(recordPath, record.c_str(), static_cast<uint32_t>(record.size()));
  error = platform::LastErrorCode();
  LogResult(Text("写出安装记录 ") + recordPath, written, error);
  if (!written) return Failed(failure, "无法写出安装记录。", ErrorReason(error));

  platform::LocalTime now = platform::CurrentLocalTime();
  uint64_t bytes = archiveBytes + PayloadLength(PayloadUninstaller) + record.size() + sharedBytes;
  EntryValue values[kEntryValueCount];
  DescribeUninstallEntry(installDir, bytes, InstallDate{now.year, now.month, now.day}, values);
  platform::SetLastErrorCode(0);
  written = WriteUninstallEntry(values);
  error = platform::LastErrorCode();
  LogResult(Text("写入卸载信息 HKLM\\") + kUninstallKey, written, error);
  if (!written) return Failed(failure, "无法在 Windows 的程序列表中登记本程序。", ErrorReason(error));
  return true;
}
