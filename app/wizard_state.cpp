#include "app/wizard_state.h"

#include <atomic>
#include <new>

#include "app/buttons.h"
#include "app/command_line.h"
#include "app/page_flow.h"
#include "app/path_page.h"
#include "install/files_in_use.h"
#include "install/install_journal.h"
#include "install/install_report.h"
#include "install/install_sequence.h"
#include "location/install_path.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/protected_files.h"
#include "platform/system_facts.h"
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

// Never destroyed, like installDir: the worker reads them.
alignas(Text) unsigned char executableFolderStorage[sizeof(Text)];
Text& executableFolder = *new (executableFolderStorage) Text();
alignas(Text) unsigned char logPathStorage[sizeof(Text)];
Text& wizardLogPath = *new (logPathStorage) Text();  // /LOG=, "" for the default place

// Set by the worker: the installation failed (from then on every way out of
// the program ends with exit code 1), or it ended, either way.
std::atomic<bool> installFailed{false};
std::atomic<bool> installEnded{false};
// While the worker's body runs: a wizard closed meanwhile waits for it to
// stop and undo what it did before the process ends.
std::atomic<bool> workerRunning{false};

// One installer at a time on the machine, in every session: the name exists
// while an installer or a program it started runs.
constexpr char kInstallerMutex[] = "Global\\CorvaneSetup-Installer";
constexpr int kExitAnotherInstallation = 1618;  // ERROR_INSTALL_ALREADY_RUNNING
constexpr char kAlreadyRunning[] = "安装程序已在运行";

constexpr char kUsageCaption[] = "Corvane房产中介系统 安装程序";

// The code the process ends with: the one asked for, unless the
// installation failed, which no way out may hide.
int FinalExitCode(int exitCode) { return installFailed ? 1 : exitCode; }

// What start-up acquired goes back, then the process ends.
[[noreturn]] void ShutDown(int exitCode) {
  RunExitHook();
  platform::UninitializeOle();
  platform::EndProcess(FinalExitCode(exitCode));
}

void EndOnMainThread(void* exitCode) { ShutDown(*static_cast<int*>(exitCode)); }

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

// The wizard's progress bar follows the installation's stages.
void SetBarWidth(int width) { SetControlProperty(kProgressBar, ControlProperty::Width, width); }

// The status line below it names the step under way.
void SetStatusText(const char* text) { SetControlText(kStatusLabel, text); }

// On the window's thread: the failure box, owned by the wizard window, which
// cannot be used or closed meanwhile; then the end with exit code 1.
void ShowFailureAndEnd(void* message) {
  ShowMessageBox(static_cast<const Text*>(message)->c_str(), kStyleError, "安装失败");
  ShutDown(1);
}

// Ends the program after a failed installation, from any thread: the box
// says what failed, why and where the log is; every way out gives exit code 1.
[[noreturn]] void EndWithFailure(const Text& message) {
  installFailed = true;
  installEnded = true;
  Text text = message;
  if (platform::OnWindowThread()) ShowFailureAndEnd(&text);
  platform::SendToWindowThread(ShowFailureAndEnd, &text);
  // The window was already gone (closed meanwhile): the box stands alone.
  ShowMessageBox(text.c_str(), kStyleError, "安装失败");
  platform::EndProcess(1);
}

// The installation without any window or message box, on this thread: into
// /D= (the default path when not given), logged to /LOG= (the default place
// when not given). Returns the exit code: 0 installed, 1 failed.
int RunSilentInstallation(const CommandLineOptions& options) {
  installDir = InstallDirectoryFrom(options.installDirectory.empty() ? OfferedInstallPath()
                                                                   : options.installDirectory);
  // Over an installation whose application runs: nothing is changed.
  Text file, programs;
  if (InstalledFilesInUse(installDir, &file, &programs)) {
    LogAlone(LogPathOf(options), InUseMessage(file, programs) + "安装没有进行，退出代码 1");
    return 1;
  }
  InstallRequest request = {&installDir, executableFolder, LogPathOf(options), platform::kShowHide,
                            {nullptr, nullptr}};
  InstallFailure failure;
  bool installed = RunInstallSequence(request, &failure);
  CloseInstallLog();
  return installed ? 0 : 1;
}

constexpr int kRunWizard = -2;

constexpr char kUnsafeFolder[] =
    "这台电脑的 Windows 缺少安全加载系统文件所需的更新（KB2533623），安装程序所在的文件夹"
    "又是其他用户可以改动的：放在它旁边的文件可能会以管理员权限运行。\r\n\r\n"
    "请安装 Windows 更新 KB2533623，或把安装程序复制到只有管理员可以改动的文件夹"
    "（例如 C:\\Program Files 下的文件夹）后再运行。";

// What the command line asks for besides the wizard: the usage, a silent
// installation, or an answer to a wrong command line. A silent run shows no
// box whatever happens. Returns the exit code, or kRunWizard.
int RunCommandLine(const CommandLineOptions& options, bool right) {
  if (options.silent) {
    if (!right) {
      LogAlone(LogPathOf(options), Text("命令行有误：") + options.error + " 退出代码 " +
                            NumberText(kExitCommandLineError));
      return kExitCommandLineError;
    }
    if (options.help) {
      LogAlone(LogPathOf(options), Text("命令行用法：\r\n") + kCommandLineUsage);
      platform::WriteToParentConsole((Text(kCommandLineUsage) + "\r\n").c_str());
      return 0;
    }
    return kRunWizard;  // installs silently once it holds the installer's mutex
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

// Before anything else changes: an installation that was cut off (a killed
// installer, a power cut) is undone first, and the user told so (a box, or
// in a silent run the log). False when it could not be undone completely:
// nothing else may be done now.
bool FinishInterrupted(const CommandLineOptions& options) {
  // The undo changes the application's files: never under a user who runs it.
  Text pending = PendingInstallDirectory();
  Text file, programs;
  while (!pending.empty() && InstalledFilesInUse(pending, &file, &programs)) {
    Text running = InUseMessage(file, programs) + "上次安装没有完成，它所做的改动要先撤销。";
    if (options.silent) {
      LogAlone(LogPathOf(options), running + "请关闭它后再运行。安装没有进行，退出代码 1");
      return false;
    }
    if (ShowMessageBox((running + "\r\n\r\n请先关闭它，然后点“重试”；点“取消”退出安装程序。").c_str(),
                       kStyleRetryCancel | kStyleError, "提示") != kButtonRetry) {
      return false;
    }
  }
  bool stop = false;
  Text told = FinishInterruptedRun(LogPathOf(options), &stop);
  if (!told.empty() && !options.silent) {
    ShowMessageBox(told.c_str(), stop ? kStyleError : kStyleOk, "提示");
  }
  return !stop;
}

// Takes the installer's mutex; when another installer holds it, says so (a
// box, or in a silent run a log line) and returns false.
bool ClaimInstaller(const CommandLineOptions& options) {
  if (platform::ClaimNamedMutex(kInstallerMutex)) return true;
  Text reason = Text(kAlreadyRunning) + "：另一个安装程序或它启动的程序正在运行（" +
                ErrorReason(platform::LastErrorCode()) + "）。请等它结束后再试。";
  if (options.silent) {
    LogAlone(LogPathOf(options), reason + " 退出代码 " + NumberText(kExitAnotherInstallation));
  } else {
    ShowMessageBox(reason.c_str(), kStyleError, kAlreadyRunning);
  }
  return false;
}

}  // namespace

Text GetExecutableFolder() { return executableFolder; }

void InitializeWizardState() {
  pageStage = 0;
  slideBusy = 0;
  installDir = Text();
  installWorkerStarted = false;
  exitHookDone = false;
  installFailed = false;
  installEnded = false;
  workerRunning = false;
  SetInstallCancelled(false);
  wizardLogPath = Text();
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

void HandleWizardEvent(platform::WindowEvent event, int control) {
  if (event == platform::WindowEvent::Created) {
    OnWindowCreated();
    return;
  }
  for (const Binding& binding : kBindings) {
    if (binding.control == control && binding.event == event) binding.handler();
  }
}

void RunInstallWorker() {
  workerRunning = true;
  InstallRequest request = {&installDir, executableFolder,
                            wizardLogPath.empty() ? nullptr : wizardLogPath.c_str(),
                            platform::kShowNormal, {SetBarWidth, SetStatusText}};
  InstallFailure failure;
  if (RunInstallSequence(request, &failure)) {
    installEnded = true;
    workerRunning = false;
    // The log stays open for Finish, which says how it opened the application.
    SetControlProperty(kFinishButton, ControlProperty::Visible, 1);
    return;
  }
  // Closed by the user, and everything undone: the way out the user chose.
  // What could not be undone the user must learn, and the process says so.
  if (failure.cancelled && failure.undone) {
    installEnded = true;
    workerRunning = false;
    return;
  }
  // The bar keeps its width and the Finish button stays hidden: the user
  // learns what failed and where the log is, and the process says so too.
  EndWithFailure(FailureMessage(failure));
}

int RunWizard(const char* arguments) {
  InitializeWizardState();
  CommandLineOptions options;
  bool right = ParseCommandLine(arguments, &options);
  // Before anything touches a drive that /D= or /LOG= names: a silent run
  // must never wait for somebody to close a "no disk" box.
  if (options.silent) platform::SuppressCriticalErrorBoxes();
  // A relative /LOG= is the caller's: taken before the folder changes.
  if (!options.logPath.empty()) {
    Text full = platform::FullPath(options.logPath.c_str());
    if (!full.empty()) options.logPath = full;
  }
  platform::InitializeOle();
  // Before anything opens a path: this process follows no junction that a
  // non-administrator made, where Windows knows how (10 version 22H2 on).
  platform::TrustOnlyAdministratorsRedirections();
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
  if (!DllsBesideProgramCannotBePlanted(executableFolder.c_str())) {
    if (options.silent) {
      LogAlone(LogPathOf(options), Text("安装程序没有运行：") + kUnsafeFolder + " 退出代码 1");
    } else {
      ShowMessageBox(kUnsafeFolder, kStyleError, "初始化");
    }
    platform::UninitializeOle();
    return 1;
  }
  int exitCode = RunCommandLine(options, right);
  if (exitCode == kRunWizard && !ClaimInstaller(options)) exitCode = kExitAnotherInstallation;
  if (exitCode == kRunWizard && !FinishInterrupted(options)) exitCode = 1;
  if (exitCode == kRunWizard && options.silent) exitCode = RunSilentInstallation(options);
  if (exitCode != kRunWizard) {
    platform::UninitializeOle();
    return exitCode;
  }
  wizardLogPath = options.logPath;
  if (!LoadWizardWindow(HandleWizardEvent)) {
    ShowMessageBox("安装向导窗口无法创建，安装程序将退出。", kStyleError, "初始化");
    platform::UninitializeOle();
    return -1;
  }
  exitCode = platform::RunMessageLoop();
  // Closed while the worker installs: the log says how far it came, and the
  // worker stops at its next step and undoes what it did before the process
  // ends (a program it started is waited for). A failure it met meanwhile
  // ends the process with 1 from the worker, after the undo.
  if (installWorkerStarted && !installEnded) {
    ReportStoppedInstallation();
    SetInstallCancelled(true);
    while (workerRunning) platform::Pause(50);
  }
  RunExitHook();
  platform::UninitializeOle();
  return FinalExitCode(exitCode);
}

void EndProgram(int exitCode) {
  if (platform::OnWindowThread()) ShutDown(exitCode);
  // The main thread ends the process while this thread waits in the call.
  platform::SendToWindowThread(EndOnMainThread, &exitCode);
  // The window is gone, so nobody can take the request: end at once.
  platform::EndProcess(FinalExitCode(exitCode));
}

void StartInstallWorker() {
  // Set first: from here on the worker may read installDir until the end.
  installWorkerStarted = true;
  // Opened here, so that a stop before the worker's first step is logged too.
  OpenInstallLog(wizardLogPath.empty() ? nullptr : wizardLogPath.c_str(), installDir.c_str());
  if (platform::StartThread(RunInstallWorker)) return;
  uint32_t error = platform::LastErrorCode();
  LogResult("启动安装线程", false, error);
  InstallFailure failure;
  Failed(&failure, "无法开始安装。", ErrorReason(error));
  LogLine(Text("结果：安装失败，退出代码 1。") + failure.what + "原因：" + failure.reason);
  EndWithFailure(FailureMessage(failure));
}
