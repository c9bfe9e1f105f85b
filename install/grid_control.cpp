#include "install/grid_control.h"

#include "app/process_services.h"
#include "app/wizard_state.h"
#include "common/text.h"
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

void RegisterGridControl() {
  platform::ComObject probe = nullptr;
  if (!TryCreateComObject(kGridControlClass, &probe)) {
    // The control's file is always written from the payload, never taken
    // from whatever lies beside the installer under that name: a file left
    // there may be a partial write of an earlier run, or one that somebody
    // else put there, and it would be registered with our rights.
    Text staging = GetExecutableFolder() + "\\" + kGridControlFile;
    if (!WritePayload(staging.c_str(), PayloadGridControl)) {
      ShowMessageBox("写出文件错误！", kStyleError, "初始化");
      EndProgram(0);
    }
    Text systemFolder = GetSpecialFolder(platform::kFolderSystem);
    // Without the system folder, both the copy and the program would be
    // looked for relative to the installer's folder: neither is made.
    if (!systemFolder.empty()) {
      platform::CopyFileReplacing(staging.c_str(), (systemFolder + kGridControlFile).c_str());
    }
    platform::RemoveFile(staging.c_str());
    if (!systemFolder.empty()) {
      LaunchProcess(RegistrationCommand(systemFolder).c_str(), platform::kShowHide);
    }
  }
  if (probe) platform::ReleaseComObject(probe);
}
