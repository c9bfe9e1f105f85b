#include "app/buttons.h"

#include "app/wizard_state.h"
#include "install/install_folder.h"
#include "install/install_report.h"
#include "location/install_path.h"
#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/program_start.h"
#include "install/files_in_use.h"
#include "platform/shell.h"
#include "ui/window_layer.h"

namespace {

const char kNotAdministrator[] =
    "当前操作系统用户没有管理员权限！\r\nWIN7/WIN8用户关闭本窗口后\r\n可在文件上右键点‘以管理员身份运行’";
constexpr int kSlidePeriod = 10;
constexpr uint32_t kStyleWarning = 0x30;  // MB_ICONWARNING, OK button only

// Starts the slide of the current page unless one is under way. Writing the
// running timer's period again changes nothing.
void StartSlide() {
  if (slideBusy == 0) SetControlProperty(kSlideOutTimer, ControlProperty::TimerPeriod, kSlidePeriod);
}

// Over an installation whose application runs, says so before anything
// changes: Retry looks again, Cancel stays on the page. True when nothing of
// the application is in use.
bool ApplicationClosed(const Text& dir) {
  for (;;) {
    Text file, programs;
    if (!InstalledFilesInUse(dir, &file, &programs)) return true;
    Text text = InUseMessage(file, programs) +
                "\r\n\r\n安装会替换它的文件。请先关闭它，然后点“重试”；点“取消”暂不安装。";
    if (ShowMessageBox(text.c_str(), kStyleRetryCancel | kStyleError, "提示") != kButtonRetry) {
      return false;
    }
  }
}

}  // namespace

void OnNextClicked() {
  if (!platform::IsUserAdmin()) ShowMessageBox(kNotAdministrator, kStyleOk, nullptr);
  StartSlide();
}

void OnInstallClicked() {
  Text path = GetControlText(kPathBox);
  if (path.empty()) {
    ShowMessageBox("请先选择安装地址", kStyleOk, "提示");
    return;
  }
  // Refused before anything is written; the user stays on the page and
  // chooses another folder. The installation checks it again, held.
  FolderVerdict verdict = CheckInstallFolder(path.c_str());
  if (verdict.problem != FolderProblem::kNone) {
    ShowMessageBox(FolderRefusalText(verdict).c_str(), kStyleWarning, "提示");
    return;
  }
  installDir = InstallDirectoryFrom(path);
  if (!ApplicationClosed(installDir)) return;
  StartSlide();
}

void OnCloseClicked() {
  if (ShowMessageBox("您确定要退出安装?", kStyleYesNo, "提示") == kButtonYes) {
    DestroyWizardWindow();
  }
}

namespace {

// Opens path (in directory) for the person at the desktop, never with the
// installer's rights when theirs are lesser: through the desktop's shell,
// as whoever it runs as, whenever a shell runs (the installer elevated with a
// split token, or by another account's password over the shoulder of a
// standard user); directly only when the shell runs as the installer's own
// account with its elevation (UAC off, the built-in Administrator), whose
// rights are then the installer's anyway. Without a shell, or when the shell
// cannot be asked, nothing opens. The log says which way was taken.
void OpenForTheUser(const Text& path, const Text& directory) {
  int shell = platform::DesktopShellAccount();
  if (shell == platform::kShellOwnAccount) {
    OpenWithShell(path.c_str());
    LogLine(Text("完成：直接打开 ") + path + "（桌面外壳以安装程序自己的账户和权限运行，安装程序的权限就是它的权限）");
    return;
  }
  if (shell == platform::kShellNone) {
    LogLine(Text("完成：没有打开 ") + path + "：没有运行中的桌面外壳，不以管理员权限打开");
    return;
  }
  platform::SetLastErrorCode(0);
  if (platform::OpenAsDesktopUser(path.c_str(), directory.c_str())) {
    LogLine(Text("完成：通过桌面外壳以当前登录用户的身份打开 ") + path);
    return;
  }
  LogLine(Text("完成：没有打开 ") + path + "：无法通过桌面外壳以当前登录用户的身份打开（" +
          ErrorReason(platform::LastErrorCode()) + "），不以管理员权限打开");
}

}  // namespace

void OnFinishClicked() {
  Text folder = installDir + "Corvane房产中介系统";
  OpenForTheUser(folder + "\\说明.txt", folder);
  OpenForTheUser(folder + "\\Corvane房产中介系统.exe", folder);
  CloseInstallLog();
  DestroyWizardWindow();
}
