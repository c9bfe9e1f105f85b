#include "app/uninstaller.h"

#include <string.h>

#include "app/command_line.h"
#include "common/text.h"
#include "install/child_environment.h"
#include "install/files_in_use.h"
#include "install/install_journal.h"
#include "install/install_report.h"
#include "install/installed_files.h"
#include "location/folders.h"
#include "platform/files.h"
#include "platform/held_files.h"
#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/progress_window.h"
#include "platform/protected_files.h"
#include "platform/shell.h"
#include "platform/system_facts.h"
#include "ui/window_layout.h"
#include "uninstall/uninstall_sequence.h"

namespace {

const char kCaption[] = "卸载 Corvane房产中介系统";
constexpr uint32_t kStyleQuestion = 0x20;
constexpr uint32_t kStyleInformation = 0x40;
// Kept files the closing box names one by one; the log names all.
constexpr int kKeptShown = 12;

const char kUsage[] =
    "用法：Uninstall.exe [/S] [/LOG=日志文件]\r\n\r\n"
    "/S\t静默卸载：不显示提示，结果见退出代码和卸载日志\r\n"
    "/LOG=文件\t卸载日志写到这个文件（默认在临时文件夹中）\r\n"
    "/?\t显示本说明\r\n\r\n"
    "退出代码：0 已卸载，1 卸载失败，2 命令行有误，1602 已取消，1618 另一个安装或卸载程序正在运行";

const char kUnsafeFolder[] =
    "这台电脑的 Windows 缺少安全加载系统文件所需的更新（KB2533623），卸载程序所在的文件夹"
    "又是其他用户可以改动的：放在它旁边的文件可能会以管理员权限运行。\r\n\r\n"
    "请先安装 Windows 更新 KB2533623，再卸载 Corvane房产中介系统。";

// The installer's mutex: one installer or uninstaller at a time.
const char kInstallerMutex[] = "Global\\CorvaneSetup-Installer";

bool silent = false;

// A box, unless the run is silent; its 0-based button.
int Ask(const Text& text, uint32_t style) {
  if (silent) return kButtonCancel;
  return ShowMessageBox(text.c_str(), style, kCaption);
}

// The install directory (ending with "\\") of the uninstaller at path, which
// lies there as kUninstallerPath; "" when it lies anywhere else.
Text InstallDirectoryOf(const Text& path) {
  size_t tail = strlen(kUninstallerPath);
  if (path.size() <= tail) return Text();
  const char* end = path.c_str() + path.size() - tail;
  // The tail starts a character, after a "\\" of its own that ends a folder
  // (not the second byte of a double-byte character).
  const char* p = path.c_str();
  const char* before = nullptr;
  while (p < end) {
    before = p;
    p = NextChar(p);
  }
  if (p != end || !before || *before != '\\') return Text();
  if (!SameTextIgnoringCase(end, kUninstallerPath)) return Text();
  return Text(path.c_str(), path.size() - tail);
}

// What the closing box says of the kept files: the first few, relative to
// installDir, and how many there are in all.
Text KeptText(const Text& installDir, const UninstallOutcome& outcome) {
  if (outcome.keptCount == 0) return Text();
  Text text = Text("下列文件在安装后被修改过或是程序运行时生成的，已保留在 ") + installDir + "：\r\n";
  const char* p = outcome.keptFiles.c_str();
  for (int shown = 0; *p && shown < kKeptShown; ++shown) {
    const char* end = p;
    while (*end && *end != '\r') ++end;
    Text path(p, static_cast<size_t>(end - p));
    const char* relative = path.c_str();
    if (path.size() > installDir.size()) relative += installDir.size();
    text += Text("    ") + relative + "\r\n";
    p = *end ? end + 2 : end;
  }
  if (outcome.keptCount > kKeptShown) {
    text += Text("    ……共 ") + NumberText(outcome.keptCount) + " 个文件，详见卸载日志\r\n";
  }
  return text + "\r\n";
}

// Waits while the application runs: with a box that offers retry and
// cancel, or, silently, not at all. True when it does not run.
bool WaitForApplication(const Text& installDir) {
  for (;;) {
    Text file, programs;
    if (!InstalledFilesInUse(installDir, &file, &programs)) return true;
    Text running = InUseMessage(file, programs);
    LogLine(running + (silent ? " 卸载没有进行，退出代码 1" : ""));
    if (silent) return false;
    if (Ask(running + "\r\n\r\n请先关闭它，然后点“重试”；点“取消”不卸载。",
            kStyleRetryCancel | kStyleError) != kButtonRetry) {
      return false;
    }
  }
}

// The arguments the uninstaller gives the copy it starts, ahead of the
// caller's own: /FROM="<install directory without its last \>"
// /PARENT=<its process id>.
const char kFromOption[] = "/FROM=\"";
const char kParentOption[] = " /PARENT=";

// The file in the copy's folder that says the removal's exit code, "<code>\r\n",
// once the copy will outlive the uninstaller that started it.
const char kResultName[] = "result";

// Takes the copy's arguments off the front of arguments: *from (the install
// directory, with its "\") and *parent, *rest the caller's arguments after
// them. False when arguments do not start with them.
bool TakeCopyArguments(const char* arguments, Text* from, uint32_t* parent, const char** rest) {
  while (*arguments == ' ') ++arguments;
  size_t prefix = strlen(kFromOption);
  if (strncmp(arguments, kFromOption, prefix) != 0) return false;
  const char* start = arguments + prefix;
  const char* close = strchr(start, '"');
  if (!close || close == start) return false;
  const char* p = close + 1;
  if (strncmp(p, kParentOption, strlen(kParentOption)) != 0) return false;
  p += strlen(kParentOption);
  uint64_t id = 0;
  if (!ReadDecimal(&p, &id) || id > UINT32_MAX || (*p && *p != ' ')) return false;
  *from = Text(start, static_cast<size_t>(close - start)) + "\\";
  *parent = static_cast<uint32_t>(id);
  *rest = p;
  return true;
}

// True for folder (without its last "\\") when it is one the uninstaller
// makes for its copy: Windows' Temp, then "CorvaneUninstall-" and more.
bool IsCopysFolder(const Text& folder) {
  Text temp = platform::WindowsFolder() + "\\Temp\\CorvaneUninstall-";
  if (platform::WindowsFolder().empty() || folder.size() <= temp.size()) return false;
  if (!SameTextIgnoringCase(Text(folder.c_str(), temp.size()).c_str(), temp.c_str())) return false;
  return FindLastChar(folder.c_str(), '\\') < static_cast<long>(temp.size());  // no level below it
}

// Ends a run that cannot go on: the reason in the box, or with /S in the
// log at logPath alone, and the exit code.
int Refuse(const char* logPath, const Text& reason, int exitCode) {
  if (silent) {
    LogAlone(logPath, reason + " 退出代码 " + NumberText(exitCode));
  } else {
    ShowMessageBox(reason.c_str(), kStyleError, kCaption);
  }
  return exitCode;
}

// The exit code in the result file at path, once it is written whole.
bool ReadResult(const Text& path, uint32_t* code) {
  Text text;
  if (!ReadWholeFile(path.c_str(), &text)) return false;
  const char* p = text.c_str();
  uint64_t value = 0;
  if (!ReadDecimal(&p, &value) || value > UINT32_MAX || strcmp(p, "\r\n") != 0) return false;
  *code = static_cast<uint32_t>(value);
  return true;
}

// The uninstaller as the list of programs starts it, in the application's
// folder: it copies itself into a new folder below Windows' Temp that only
// administrators can change, under a name nobody can foretell, starts that
// copy with the install directory and its own arguments, and ends with the
// copy's exit code (told by the result file when the copy outlives it, so
// that the copy can delete this program's file once it has ended). The
// removal then never runs from, or schedules anything by a path in, a
// folder that others may be able to change.
int StartCopy(const Text& installDir, const Text& program, const char* arguments, const char* logPath) {
  Text windows = platform::WindowsFolder();
  Text folder = windows.empty() ? Text() : MakePrivateTempFolder(windows, "CorvaneUninstall");
  if (folder.empty()) {
    return Refuse(logPath, Text("无法创建只有管理员能改的临时目录（") + ErrorReason(platform::LastErrorCode()) +
                              "），卸载没有进行。", 1);
  }
  Text copy = folder + "\\" + kUninstallerName;
  Text bytes, why;
  if (!ReadCheckedFile(program, &bytes, &why)) {
    platform::RemoveEmptyDirectory(folder.c_str());
    return Refuse(logPath, Text("无法读取卸载程序 ") + program + "（" + why + "），卸载没有进行。", 1);
  }
  platform::SetLastErrorCode(0);
  platform::FileHandle file = platform::CreateAdminOnlyFile(copy.c_str());
  if (!file || !WriteAndClose(file, bytes.c_str(), static_cast<uint32_t>(bytes.size()))) {
    uint32_t error = platform::LastErrorCode();
    platform::RemoveFile(copy.c_str());
    platform::RemoveEmptyDirectory(folder.c_str());
    return Refuse(logPath, Text("无法写出卸载程序的副本 ") + copy + "（" + ErrorReason(error) + "），卸载没有进行。", 1);
  }
  Text from(installDir.c_str(), installDir.size() - 1);  // "D:\" is given as "D:"
  Text command = Text("\"") + copy + "\" " + kFromOption + from + "\"" + kParentOption +
                 NumberText(static_cast<int>(platform::CurrentProcessId())) + " " + arguments;
  platform::ProcessHandle started = platform::StartProcess(command.c_str(), platform::kShowNormal, windows.c_str());
  if (!started) {
    uint32_t error = platform::LastErrorCode();
    platform::RemoveFile(copy.c_str());
    platform::RemoveEmptyDirectory(folder.c_str());
    return Refuse(logPath, Text("无法启动卸载程序的副本 ") + copy + "（" + ErrorReason(error) + "），卸载没有进行。", 1);
  }
  Text result = folder + "\\" + kResultName;
  uint32_t code = 1;
  bool told = false;
  for (;;) {
    if (ReadResult(result, &code)) {
      platform::RemoveFile(result.c_str());
      told = true;
      break;
    }
    uint32_t ended = 0;
    if (platform::ProcessExitCode(started, &ended) && ended != platform::kStillRunning) {
      code = ended;
      break;
    }
    platform::Pause(100);
  }
  platform::CloseProcess(started);
  // A copy that ended without a removal to finish (it failed, was cancelled
  // or refused) goes now, with its folder; one that outlives this program
  // has Windows delete it at the next start.
  if (!told) {
    platform::RemoveFile(copy.c_str());
    platform::RemoveEmptyDirectory(folder.c_str());
  }
  return static_cast<int>(code);
}

// The copy's last work, after a removal that succeeded: it tells the
// uninstaller that started it the exit code, waits for it to end, deletes
// its file and the folders that are empty then, and asks Windows to delete
// this copy and its folder at the next start, by their paths in the
// administrators' own temporary folder.
void FinishAsCopy(const Text& installDir, const Text& ownBytes, platform::WatchedProcess parent, int exitCode) {
  Text program = platform::ModulePath();
  long cut = FindLastChar(program.c_str(), '\\');
  Text folder(program.c_str(), cut > 0 ? static_cast<size_t>(cut) : 0);
  Text result = folder + "\\" + kResultName;
  platform::FileHandle file = platform::CreateAdminOnlyFile(result.c_str());
  Text said = NumberText(exitCode) + "\r\n";
  bool told = file && WriteAndClose(file, said.c_str(), static_cast<uint32_t>(said.size()));
  bool ended = parent && told && platform::AwaitWatchedEnd(parent, 60000);
  if (parent && !told) platform::AwaitWatchedEnd(parent, 0);
  if (ended) {
    RemoveLeftUninstaller(installDir, ownBytes);
  } else {
    LogLine(Text("启动卸载的程序没有结束，保留 ") + installDir + kUninstallerPath);
  }
  if (!IsCopysFolder(folder)) return;
  bool scheduled = platform::RemoveAtRestart(program.c_str()) && platform::RemoveAtRestart(folder.c_str());
  LogLine(Text("卸载程序的副本 ") + program + (scheduled ? " 将在 Windows 下次启动时删除" : " 无法安排在下次启动时删除"));
}

}  // namespace

const char kRemovalHeading[] = "正在卸载 Corvane房产中介系统，请稍候…";

int RunUninstaller(const char* arguments) {
  // Before anything opens a path: this process follows no junction that a
  // non-administrator made, where Windows knows how (10 version 22H2 on).
  platform::TrustOnlyAdministratorsRedirections();
  Text from;
  uint32_t parentId = 0;
  const char* callers = arguments;
  bool copy = TakeCopyArguments(arguments, &from, &parentId, &callers);
  // The uninstaller that started this copy waits for it; watched from now,
  // while it surely runs.
  platform::WatchedProcess parent = copy ? platform::WatchProcess(parentId) : nullptr;
  CommandLineOptions options;
  bool right = ParseCommandLine(callers, &options);
  silent = options.silent;
  if (silent) platform::SuppressCriticalErrorBoxes();
  if (right && !options.installDirectory.empty()) {
    right = false;
    options.error = "卸载程序没有 /D= 选项：它卸载的总是自己所在文件夹中的安装。";
  }
  if (!options.logPath.empty()) {
    Text full = platform::FullPath(options.logPath.c_str());
    if (!full.empty()) options.logPath = full;
  }
  const char* logPath = LogPathOf(options);
  SetLogKind(kUninstallLogKind);
  // Started elevated from the application's folder, which others may be able
  // to change: on a Windows that cannot keep later DLL loads to the system
  // folder, a DLL left there would run with administrator rights.
  Text program = platform::ModulePath();
  long cut = FindLastChar(program.c_str(), '\\');
  Text folder(program.c_str(), cut > 0 ? static_cast<size_t>(cut) : 0);
  if (!DllsBesideProgramCannotBePlanted(folder.c_str())) {
    if (silent) {
      LogAlone(logPath, Text("卸载程序没有运行：") + kUnsafeFolder + " 退出代码 1");
    } else {
      ShowMessageBox(kUnsafeFolder, kStyleError, kCaption);
    }
    return 1;
  }
  if (!right) {
    if (silent) {
      LogAlone(logPath, Text("命令行有误：") + options.error + " 退出代码 2");
    } else {
      ShowMessageBox((Text("命令行有误：") + options.error + "\r\n\r\n" + kUsage).c_str(), kStyleError,
                     kCaption);
    }
    return kExitCommandLineError;
  }
  if (options.help) {
    if (silent) {
      LogAlone(logPath, Text("命令行用法：\r\n") + kUsage);
      platform::WriteToParentConsole((Text(kUsage) + "\r\n").c_str());
    } else {
      ShowMessageBox(kUsage, kStyleOk, kCaption);
    }
    return 0;
  }
  // The uninstaller removes the installation it lies in: its program is
  // <install directory>\<application folder>\Uninstall.exe. It runs the
  // removal from a copy, which is told that directory.
  if (!copy) {
    Text installDir = InstallDirectoryOf(program);
    if (installDir.empty()) {
      return Refuse(logPath,
                    Text("卸载程序不在它安装时的位置（") + program + "），无法确定要卸载哪一个安装。", 1);
    }
    return StartCopy(installDir, program, callers, logPath);
  }
  // Only a copy in a folder the uninstaller made for it is told where the
  // installation lies; the copy removes only an installation whose
  // uninstaller lies where the installation puts it.
  if (!IsCopysFolder(folder)) {
    if (parent) platform::AwaitWatchedEnd(parent, 0);
    return Refuse(logPath, Text("命令行有误：只有卸载程序自己的副本才接受 /FROM=。"), kExitCommandLineError);
  }
  Text installDir = from;
  if (installDir.size() == 4 && installDir.c_str()[1] == ':') installDir = Text(installDir.c_str(), 3);
  uint32_t found = platform::GetAttributes((installDir + kUninstallerPath).c_str());
  if (found == platform::kInvalidAttributes ||
      (found & (platform::kAttributeDirectory | platform::kAttributeReparsePoint))) {
    if (parent) platform::AwaitWatchedEnd(parent, 0);
    return Refuse(logPath, Text("在 ") + installDir + " 中找不到 " + kUninstallerPath + "，无法确定要卸载哪一个安装。", 1);
  }
  // This copy's own bytes: the uninstaller it was made from goes only when
  // it still holds them.
  Text ownBytes, why;
  if (!ReadCheckedFile(program, &ownBytes, &why)) ownBytes = Text();
  // Started from a command prompt in the install directory, the process
  // would hold it as its current directory, and it could not be removed.
  Text windows = GetSpecialFolder(platform::kFolderWindows);
  if (!windows.empty()) platform::ChangeCurrentDirectory(windows.c_str());
  if (!platform::ClaimNamedMutex(kInstallerMutex)) {
    Text reason = Text("另一个安装程序或卸载程序正在运行（") + ErrorReason(platform::LastErrorCode()) +
                  "）。请等它结束后再试。";
    if (silent) {
      LogAlone(logPath, reason + " 退出代码 1618");
    } else {
      ShowMessageBox(reason.c_str(), kStyleError, kCaption);
    }
    return kExitAnotherInstallRunning;
  }
  // An installation that was cut off is undone before anything is removed,
  // never under a user who runs the application.
  Text pending = PendingInstallDirectory();
  if (!pending.empty() && !WaitForApplication(pending)) return silent ? 1 : kExitUserCancelled;
  bool stop = false;
  Text told = FinishInterruptedRun(logPath, &stop);
  if (!told.empty()) Ask(told, stop ? kStyleError : kStyleOk | kStyleInformation);
  if (stop) return 1;
  if (!silent && Ask("确定要从这台计算机上卸载 Corvane房产中介系统 吗？\r\n\r\n"
                     "程序文件、桌面快捷方式和它登记的组件会被删除；数据库、配置和您自己的文件会保留。"
                     "数据库服务器不会被卸载。",
                     kStyleYesNo | kStyleQuestion) != kButtonYes) {
    return kExitUserCancelled;
  }
  OpenInstallLog(logPath, installDir.c_str());
  if (!WaitForApplication(installDir)) {
    if (!silent) LogLine("结果：已取消，没有删除任何文件，退出代码 1602");
    CloseInstallLog();
    return silent ? 1 : kExitUserCancelled;
  }
  // The progress window shows each step; it closes before any box.
  bool windowShown =
      !silent && platform::OpenProgressWindow(kCaption, kRemovalHeading, kBarColourLeft, kBarColourRight);
  if (!silent && !windowShown) LogLine("无法显示卸载进度窗口；卸载照常进行");
  UninstallOutcome outcome;
  InstallFailure failure;
  bool removed = RunUninstallSequence(installDir, folder, windowShown ? platform::ShowProgress : nullptr,
                                      &outcome, &failure);
  if (windowShown) platform::CloseProgressWindow();
  if (!removed) {
    LogLine(Text("结果：卸载失败，退出代码 1。失败的步骤：") + failure.what + "。原因：" + failure.reason);
    Text log = InstallLogPath();
    CloseInstallLog();
    Ask(Text("卸载没有完成。\r\n\r\n失败的步骤：") + failure.what + "\r\n原因：" + failure.reason +
            "\r\n\r\n" + (log.empty() ? Text("卸载日志无法写出。") : Text("详细经过记录在卸载日志中：\r\n") + log),
        kStyleError);
    return 1;
  }
  // The kept files, one per line; the log's own line end closes the last.
  Text kept = outcome.keptFiles;
  if (kept.size() >= 2) kept = Text(kept.c_str(), kept.size() - 2);
  LogLine(Text("保留的文件：") + NumberText(outcome.keptCount) + " 个" +
          (outcome.keptCount ? Text("\r\n") + kept : Text()));
  LogLine("数据库服务器没有卸载：其他程序可能还在使用它");
  if (!outcome.warnings.empty()) LogLine(Text("警告：\r\n") + outcome.warnings);
  Ask(Text("Corvane房产中介系统 已经卸载。\r\n\r\n") + KeptText(installDir, outcome) +
          (outcome.warnings.empty() ? Text() : outcome.warnings + "\r\n") +
          "数据库服务器 Firebird 没有卸载：其他程序可能还在使用它。如果不再需要，"
          "可以在控制面板的“程序和功能”中单独卸载它。",
      kStyleOk | kStyleInformation);
  FinishAsCopy(installDir, ownBytes, parent, 0);
  LogLine("结果：卸载完成，退出代码 0");
  CloseInstallLog();
  return 0;
}
