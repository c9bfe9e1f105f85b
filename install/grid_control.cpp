#include "install/grid_control.h"

#include "common/text.h"
#include "install/install_folder.h"
#include "install/install_journal.h"
#include "install/install_report.h"
#include "location/folders.h"
#include "payload/held_payload.h"
#include "payload/payload_store.h"
#include "payload/safe_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace {

// The grid control's class in registry form, and its file.
const char kGridControlClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const char kGridControlFile[] = "FlexCell.ocx";

// The command line that registers the control's file in systemFolder (which
// ends with "\") by regsvr32 (its full path): silent, both paths quoted. The
// program goes by its full path, since a bare "regsvr32" would be looked for
// in the installer's own folder first.
Text RegistrationCommand(const Text& regsvr32, const Text& systemFolder) {
  return Text("\"") + regsvr32 + "\" /s \"" + systemFolder + kGridControlFile + "\"";
}

}  // namespace

bool TryCreateComObject(const char* classText, platform::ComObject* holder) {
  platform::ClassId id;
  if (!platform::ClassIdFromText(classText, &id)) return false;
  int32_t result = 0;
  platform::ComObject object = platform::CreateComObject(id, platform::kContextAll, &result);
  // Some systems refuse the remote server in the context outright.
  if (!object && result == platform::kInvalidArgument) {
    object = platform::CreateComObject(id, platform::kContextNoRemote, &result);
  }
  if (!object) return false;
  if (!platform::RunComObject(object)) {
    platform::ReleaseComObject(object);
    return false;
  }
  if (*holder) platform::ReleaseComObject(*holder);
  *holder = object;
  return true;
}

bool RegisterGridControl(const Text& stagingFolder, const ProgramSetting& programs,
                         InstallFailure* failure) {
  platform::ComObject probe = nullptr;
  if (TryCreateComObject(kGridControlClass, &probe)) {
    LogLine("表格控件已可用，无需注册");
    platform::ReleaseComObject(probe);
    return true;
  }
  LogLine(Text("表格控件的类 ") + kGridControlClass + " 无法创建，安装表格控件");
  Text systemFolder = GetSpecialFolder(platform::kFolderSystem);
  // Without the system folder, both the copy and the program would be looked
  // for relative to the installer's folder.
  if (systemFolder.empty()) {
    return Failed(failure, "无法安装表格控件 FlexCell.ocx。", "找不到 Windows 系统目录。");
  }
  // The control's file is always written from the payload, never taken from
  // whatever lies beside the installer under that name: a file left there may
  // be a partial write of an earlier run, or one that somebody else put there,
  // and it would be registered with our rights. The installer's folder is
  // held, so that its path leads to the same place from the delete of a
  // leftover to the copy.
  FolderSet staged = NoFolders();
  FolderVerdict verdict =
      HoldFolder(&staged, stagingFolder.c_str(), HoldRules{false, false, false});
  if (verdict.problem != FolderProblem::kNone) {
    Text why = FolderRefusalText(verdict);
    ReleaseFolders(&staged);
    LogLine(Text("安装程序所在的文件夹 ") + stagingFolder + " 不能暂存表格控件：" + why);
    return Failed(failure,
                  "无法在安装程序所在的文件夹中暂存表格控件 FlexCell.ocx，请把安装程序复制到普通文件夹后再运行。",
                  why);
  }
  Text staging = stagingFolder + "\\" + kGridControlFile;
  platform::SetLastErrorCode(0);
  FileSum sum;
  platform::FileHandle held = PayloadSum(PayloadGridControl, &sum.size, &sum.crc) && JournalTemporaryFile(staging, sum)
                                  ? WriteHeldPayload(staging.c_str(), PayloadGridControl)
                                  : nullptr;
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("写出 ") + staging + "（新建，仅管理员可改，复制完之前任何人都不能改动，已核对）",
            held != nullptr, error);
  if (!held) {
    ReleaseFolders(&staged);
    return Failed(failure, "写出文件错误！无法写出表格控件 FlexCell.ocx。", ErrorReason(error));
  }
  Text installed = systemFolder + kGridControlFile;
  platform::SetLastErrorCode(0);
  bool copied =
      JournalFileWrite(installed, &sum, false) && platform::CopyFileReplacing(staging.c_str(), installed.c_str());
  error = platform::LastErrorCode();
  LogResult(Text("复制 ") + staging + " 到 " + installed, copied, error);
  platform::SetLastErrorCode(0);
  bool deleted = ReleaseHeldPayload(held);
  LogResult(Text("删除临时文件 ") + staging, deleted, platform::LastErrorCode());
  ReleaseFolders(&staged);
  if (!copied) {
    return Failed(failure, "无法把表格控件 FlexCell.ocx 复制到系统目录。", ErrorReason(error));
  }
  // Only what was embedded is registered: the system folder is the
  // administrators', so the copy cannot change after this check.
  platform::SetLastErrorCode(0);
  bool same = FileMatchesPayload(installed.c_str(), PayloadGridControl);
  error = platform::LastErrorCode();
  LogResult(Text("核对 ") + installed + " 与安装程序中的文件", same, error);
  if (!same) {
    platform::SetLastErrorCode(0);
    bool removed = platform::RemoveFile(installed.c_str());
    LogResult(Text("删除不一致的 ") + installed, removed, platform::LastErrorCode());
    return Failed(failure, "系统目录中的表格控件 FlexCell.ocx 与安装程序中的不一致。",
                  Text("系统目录中的文件与安装程序中的不一致或无法读取（") + ErrorReason(error) +
                      "），" + (removed ? "已删除。" : "且无法删除。"));
  }

  // regsvr32 runs in the system folder with the installation's environment:
  // in the installer's folder the control's own DLL imports could be found
  // beside whatever somebody left there.
  Text regsvr32 = programs.systemFolder + "\\regsvr32.exe";
  if (!JournalRegistration(installed)) {
    return Failed(failure, "无法注册表格控件 FlexCell.ocx。", ErrorReason(platform::LastErrorCode()));
  }
  ProgramRun run = RunInstallationProgram(regsvr32, RegistrationCommand(regsvr32, systemFolder),
                                          platform::kShowHide, programs.systemFolder, programs);
  if (!run.started) {
    return Failed(failure, "无法启动 regsvr32 注册表格控件。", ErrorReason(run.error));
  }
  if (run.exitCode != 0) {
    return Failed(failure, "表格控件 FlexCell.ocx 没有注册成功。",
                  Text("regsvr32 的退出代码为 ") + NumberText(run.exitCode) + "。");
  }
  // regsvr32 can succeed while the class still cannot be made (a missing
  // dependency of the control): only a second probe tells.
  if (!TryCreateComObject(kGridControlClass, &probe)) {
    LogLine("注册后表格控件的类仍无法创建");
    return Failed(failure, "表格控件 FlexCell.ocx 注册后仍无法使用。",
                  Text("无法创建 COM 类 ") + kGridControlClass + "。");
  }
  LogLine("表格控件已注册并可用");
  platform::ReleaseComObject(probe);
  return true;
}
