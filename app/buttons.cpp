#include "app/buttons.h"

#include "platform/process_services.h"
#include "app/wizard_state.h"
#include "platform/shell.h"
#include "ui/window_layer.h"

namespace {

const char kNotAdministrator[] =
    "当前操作系统用户没有管理员权限！\r\nWIN7/WIN8用户关闭本窗口后\r\n可在文件上右键点‘以管理员身份运行’";
constexpr int kSlidePeriod = 10;

// Starts the slide of the current page unless one is under way. Writing the
// running timer's period again changes nothing.
void StartSlide() {
  if (slideBusy == 0) SetControlProperty(kSlideOutTimer, ControlProperty::TimerPeriod, kSlidePeriod);
}

}  // namespace

void OnNextClicked() {
  if (!platform::IsUserAdmin()) ShowMessageBox(kNotAdministrator, kStyleOk, nullptr);
  StartSlide();
}

void OnInstallClicked() {
  if (GetControlText(kPathBox).empty()) {
    ShowMessageBox("请先选择安装地址", kStyleOk, "提示");
    return;
  }
  installDir = GetControlText(kPathBox) + "\\";
  StartSlide();
}

void OnCloseClicked() {
  if (ShowMessageBox("您确定要退出安装?", kStyleYesNo, "提示") == kButtonYes) {
    DestroyWizardWindow();
  }
}

void OnFinishClicked() {
  OpenWithShell((installDir + "Corvane房产中介系统\\说明.txt").c_str());
  OpenWithShell((installDir + "Corvane房产中介系统\\Corvane房产中介系统.exe").c_str());
  DestroyWizardWindow();
}
