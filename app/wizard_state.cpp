#include "app/wizard_state.h"

#include <new>

#include "app/buttons.h"
#include "app/command_line.h"
#include "app/page_flow.h"
#include "app/path_page.h"
#include "install/install_report.h"
#include "install/install_sequence.h"
#include "location/install_path.h"
#include "platform/com.h"
#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/window.h"
#include "ui/window_layer.h"

int pageStage = 0;
int slideBusy = 0;
// Placed in storage of its own, which no destructor ever releases.
alignas(Text) unsigned char installDirStorage[sizeof(Text)];
Text& installDir = *new (installDirStorage) Text();
bool installWorkerStarted = false;

namespace {

bool exitHookDone = false;

// What start-up acquired goes back, then the process ends.
[[noreturn]] void ShutDown(int exitCode) {
  RunExitHook();
  platform::UninitializeOle();
  platform::EndProcess(exitCode);
}

void EndOnMainThread(void* exitCode) { ShutDown(*static_cast<int*>(exitCode)); }

}  // namespace

namespace {

// Never destroyed, like installDir: the worker reads it.
alignas(Text) unsigned char executableFolderStorage[sizeof(Text)];
Text& executableFolder = *new (executableFolderStorage) Text();

}  // namespace

Text GetExecutableFolder() { return executableFolder; }

void InitializeWizardState() {
  pageStage = 0;
  slideBusy = 0;
  installDir = Text();
  installWorkerStarted = false;
  exitHookDone = false;
}

void OnWindowCreated() {
  pageStage = 1;
  slideBusy = 0;
  SetControlProperty(kProgressBar, ControlProperty::Width, 0);
}

void RunExitHook() {
  if (exitHookDone) return;
  exitHookDone = true;
  if (!installWorkerStarted) installDir = Text();
}

namespace {

// Which handler each control's event runs; no other event is handled.
struct Binding {
  int control;
  platform::WindowEvent event;
  void (*handler)();
};

const Binding kBindings[] = {
    {kSlideOutTimer, platform::WindowEvent::TimerTick, SlideOutTick},
    {kSlideInTimer, platform::WindowEvent::TimerTick, SlideInTick},
    {kNextButton, platform::WindowEvent::Clicked, OnNextClicked},
    {kInstallButton, platform::WindowEvent::Clicked, OnInstallClicked},
    {kCloseButton, platform::WindowEvent::Clicked, OnCloseClicked},
    {kFinishButton, platform::WindowEvent::Clicked, OnFinishClicked},
    {kBrowseButton, platform::WindowEvent::Clicked, OnBrowseClicked},
};

}  // namespace

void HandleWizardEvent(platform::WindowEvent event, int control) {
  if (event == platform::WindowEvent::Created) {
    OnWindowCreated();
    return;
  }
  for (const Binding& binding : kBindings) {
    if (binding.control == control && binding.event == event) binding.handler();
  }
}

namespace {

// The wizard's progress bar follows the installation's stages.
void SetBarWidth(int width) { SetControlProperty(kProgressBar, ControlProperty::Width, width); }

}  // namespace

void RunInstallWorker() {
  InstallRequest request = {&installDir, executableFolder, nullptr, platform::kShowNormal,
                            {SetBarWidth}};
  InstallFailure failure;
  if (RunInstallSequence(request, &failure)) {
    CloseInstallLog();
    SetControlProperty(kFinishButton, ControlProperty::Visible, 1);
    return;
  }
  // The bar keeps its width and the Finish button stays hidden: the user
  // learns what failed and where the log is, and the process says so too.
  ShowMessageBox(FailureMessage(failure).c_str(), kStyleError, "安装失败");
  EndProgram(1);
}

namespace {

// The installation without any window or message box, on this thread: into
// /D= (the default path when not given), logged to /LOG= (the default place
// when not given). Returns the exit code: 0 installed, 1 failed.
int RunSilentInstallation(const CommandLineOptions& options) {
  installDir = (options.installDirectory.empty() ? DefaultInstallPath() : options.installDirectory) +
               "\\";
  InstallRequest request = {&installDir, executableFolder,
                            options.logPath.empty() ? nullptr : options.logPath.c_str(),
                            platform::kShowHide, {nullptr}};
  InstallFailure failure;
  bool installed = RunInstallSequence(request, &failure);
  CloseInstallLog();
  return installed ? 0 : 1;
}

constexpr char kUsageCaption[] = "Corvane房产中介系统 安装程序";

// What the command line asks for besides the wizard: the usage, a silent
// installation, or an answer to a wrong command line. Returns the exit code,
// or -2 when the wizard is to run.
int RunCommandLine(const CommandLineOptions& options, bool right) {
  constexpr int kRunWizard = -2;
  if (options.silent) {
    if (right) return RunSilentInstallation(options);
    // No box in a silent run: the exit code and a line in the log.
    OpenInstallLog(options.logPath.empty() ? nullptr : options.logPath.c_str(), "");
    LogLine(Text("命令行有误：") + options.error + " 退出代码 2");
    CloseInstallLog();
    return kExitCommandLineError;
  }
  if (!right) {
    ShowMessageBox((Text("命令行有误：") + options.error + "\r\n\r\n" + kCommandLineUsage).c_str(),
                   kStyleError, kUsageCaption);
    return kExitCommandLineError;
  }
  if (options.help) {
    ShowMessageBox(kCommandLineUsage, kStyleOk, kUsageCaption);
    return 0;
  }
  SetPresetInstallPath(options.installDirectory.c_str());
  return kRunWizard;
}

}  // namespace

int RunWizard(const char* arguments) {
  InitializeWizardState();
  platform::InitializeOle();
  // The executable's path cut at its last "\" by character.
  Text module = platform::ModulePath();
  long cut = FindLastChar(module.c_str(), '\\');
  executableFolder = Text(module.c_str(), cut < 0 ? 0 : static_cast<size_t>(cut));
  if (!executableFolder.empty()) {
    // "C:" alone would mean that drive's current directory, not its root.
    Text current = executableFolder;
    if (current.size() == 2 && current.c_str()[1] == ':') current += "\\";
    platform::ChangeCurrentDirectory(current.c_str());
  }
  CommandLineOptions options;
  bool right = ParseCommandLine(arguments, &options);
  int exitCode = RunCommandLine(options, right);
  if (exitCode != -2) {
    platform::UninitializeOle();
    return exitCode;
  }
  if (!LoadWizardWindow(HandleWizardEvent)) {
    ShowMessageBox("安装向导窗口无法创建，安装程序将退出。", kStyleError, "初始化");
    platform::UninitializeOle();
    return -1;
  }
  exitCode = platform::RunMessageLoop();
  RunExitHook();
  platform::UninitializeOle();
  return exitCode;
}

void EndProgram(int exitCode) {
  if (platform::OnWindowThread()) ShutDown(exitCode);
  // The main thread ends the process while this thread waits in the call.
  platform::SendToWindowThread(EndOnMainThread, &exitCode);
  // The window is gone, so nobody can take the request: end at once.
  platform::EndProcess(exitCode);
}

void StartInstallWorker() {
  // Set first: from here on the worker may read installDir until the end.
  installWorkerStarted = true;
  platform::StartThread(RunInstallWorker);
}
