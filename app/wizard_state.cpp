#include "app/wizard_state.h"

#include <new>

#include "app/command_line.h"
#include "app/process_services.h"
#include "install/install_report.h"
#include "install/install_sequence.h"
#include "location/install_path.h"
#include "platform/com.h"
#include "platform/process.h"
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

constexpr char kUsageCaption[] = "Corvane房产中介系统 安装程序";

// What the command line asks for besides the wizard: the usage, a silent
// installation, or an answer to a wrong command line. Returns the exit code,
// or -2 when the wizard is to run.
int RunCommandLine(const CommandLineOptions& options, bool right) {
  constexpr int kRunWizard = -2;
  if (options.silent) {
    if (right) return RunSilentInstallation(options.installDirectory.c_str(), options.logPath.c_str());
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
  if (!LoadWizardWindow()) {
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
