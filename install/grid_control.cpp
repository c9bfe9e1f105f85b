#include "install/grid_control.h"

#include "common/text.h"
#include "install/install_report.h"
#include "location/folders.h"
#include "payload/payload_store.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace {

// The grid control's class in registry form, and its file.
const char kGridControlClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const char kGridControlFile[] = "FlexCell.ocx";

// The command line that registers the control's file in systemFolder (which
// ends with "\"): regsvr32 of that folder, silent, both paths quoted. The
// program goes by its full path, since a bare "regsvr32" would be looked for
// in the installer's own folder first.
Text RegistrationCommand(const Text& systemFolder) {
  return Text("\"") + systemFolder + "regsvr32.exe\" /s \"" + systemFolder + kGridControlFile +
         "\"";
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

bool RegisterGridControl(const Text& stagingFolder, InstallFailure* failure) {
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
  // and it would be registered with our rights.
  Text staging = stagingFolder + "\\" + kGridControlFile;
  platform::SetLastErrorCode(0);
  bool written = WritePayload(staging.c_str(), PayloadGridControl);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("写出 ") + staging, written, error);
  if (!written) {
    // The staging file stays: it may be a partial write, but deleting a file
    // we could not write is unlikely to work either.
    return Failed(failure, "写出文件错误！无法写出表格控件 FlexCell.ocx。", ErrorReason(error));
  }
  Text installed = systemFolder + kGridControlFile;
  platform::SetLastErrorCode(0);
  bool copied = platform::CopyFileReplacing(staging.c_str(), installed.c_str());
  error = platform::LastErrorCode();
  LogResult(Text("复制 ") + staging + " 到 " + installed, copied, error);
  platform::SetLastErrorCode(0);
  bool deleted = platform::RemoveFile(staging.c_str());
  LogResult(Text("删除临时文件 ") + staging, deleted, platform::LastErrorCode());
  if (!copied) {
    return Failed(failure, "无法把表格控件 FlexCell.ocx 复制到系统目录。", ErrorReason(error));
  }

  ProgramRun run = RunLoggedProgram(RegistrationCommand(systemFolder), platform::kShowHide, nullptr);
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
