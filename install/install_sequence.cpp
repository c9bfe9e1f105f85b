#include "install/install_sequence.h"

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <initializer_list>

#include "common/text.h"
#include "install/application_files.h"
#include "install/child_environment.h"
#include "install/files_in_use.h"
#include "install/grid_control.h"
#include "install/install_folder.h"
#include "install/install_journal.h"
#include "install/installation_record.h"
#include "install/install_report.h"
#include "install/services.h"
#include "install/uninstall_entry.h"
#include "location/directory_tree.h"
#include "location/folders.h"
#include "payload/archive.h"
#include "payload/held_payload.h"
#include "payload/payload_store.h"
#include "payload/safe_folders.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/system_facts.h"
#include "platform/window.h"

namespace {

const char kServerService[] = "FirebirdServerDefaultInstance";
const char kGuardianService[] = "FirebirdGuardianDefaultInstance";
const char kShortcutName[] = "Corvane房产中介系统";
const char kShortcutTarget[] = "Corvane房产中介系统\\Corvane房产中介系统.exe";
const char kServerStartMenuFolder[] = "Firebird 2.1 (Win32)";
const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const char kDriverFile[] = "odbcFb.dll";
// The values the driver script writes below the driver's key.
// "" is the key's default value: a "reg add" of the key alone may set it.
const char* const kDriverValues[] = {"",         "UsageCount", "Driver",        "Setup",   "FileExtns",
                                     "APILevel", "ConnectFunctions", "FileUsage", "DriverODBCVer", "SQLLevel"};

// The installation's temporary files in the programs' temporary folder, by their index.
enum Temporary { kServerSetupFile, kDriverCopy, kScriptFile, kArchiveFile, kTemporaryCount };
const char* const kTemporaryFiles[kTemporaryCount] = {"zj.exe", "OdbcFb.dll", "az.cmd", "zwj.zip"};

// What the run holds until it ends: the install folder's levels (the
// install folder itself labelled while programs of ours lie in it), its
// temporary files (made new, only administrators may change them, nobody may
// write, rename or delete them until they are let go), and how its programs
// are started (from the system folder, with an environment of the system's
// places and a temporary folder of their own that only administrators may
// change).
struct RunHolds {
  FolderSet folders;
  platform::FileHandle temporaries[kTemporaryCount];
  Text programTemp;  // "" until it was made
  ProgramSetting programs;
  bool applicationRights;  // the application's folders get FolderRights::kApplication
  bool serverSetupRan;     // this run started the database server's own setup
};
RunHolds holds;

// Whether the install folder carries the label GuardStep gave it, for a
// wizard closed meanwhile (read on the main thread).
std::atomic<bool> installFolderLabelled{false};

// The programs' temporary folder, for a wizard closed meanwhile: a copy that
// nothing ever frees, since the main thread reads it while the worker runs.
std::atomic<const Text*> programTempSeen{nullptr};

// What the status line says during each step, and at the end.
const char kStatusFolder[] = "正在创建安装目录…";
const char kStatusServer[] = "正在安装数据库服务器…";
const char kStatusDriver[] = "正在注册数据库驱动…";
const char kStatusApplication[] = "正在解压应用程序文件…";
const char kStatusShortcut[] = "正在创建快捷方式…";
const char kStatusGridControl[] = "正在注册表格控件…";
const char kStatusRecord[] = "正在登记卸载信息…";
const char kStatusServices[] = "正在等待数据库服务启动…";
const char kStatusUndo[] = "正在撤销安装所做的改动…";
const char kStatusDone[] = "安装完成";

// Set from any thread when the wizard is closed during the installation:
// the sequence stops at its next step (or file) and undoes what it did.
std::atomic<bool> cancelRequested{false};

// The installation under way: where it installs (ends with "\"), how the
// server's setup and the driver script are shown (normally under the wizard,
// hidden in a silent installation) and who hears of its progress. Set by
// RunInstallSequence for the run; the install directory's text belongs to
// the caller and outlives the run.
const InstallRequest* job = nullptr;

constexpr uint32_t kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// How long the database services may take to come up after their setup
// ended: while either is starting, long enough for a slow PC; while neither
// says anything (stopped without an error, or not to be asked), a minute.
constexpr uint32_t kServiceStartingMilliseconds = 15 * 60000;
constexpr uint32_t kServiceSilentMilliseconds = 60000;
constexpr uint32_t kServicePollMilliseconds = 500;
constexpr uint32_t kServiceNeverStarted = 1077;  // ERROR_SERVICE_NEVER_STARTED: no failure

void SetBarWidth(int width) {
  if (job->reporter.progress) job->reporter.progress(width);
}

// The step the status line names; after an undo it names it again.
const char* currentStatus = nullptr;

// Tells whoever watches what the installation does now.
void ReportStatus(const char* text) {
  if (text != kStatusUndo) currentStatus = text;
  if (job->reporter.status) job->reporter.status(text);
}

// False, with *failure saying so, once the wizard was closed: the
// installation stops before its next step.
bool Going(InstallFailure* failure) {
  if (!cancelRequested) return true;
  LogLine("安装向导已关闭：停止安装");
  failure->cancelled = true;
  return Failed(failure, "安装已取消。", "安装向导在安装过程中被关闭。");
}

// The install directory of this run, ending with "\".
const Text& InstallDir() { return *job->installDir; }

// A program's path in quotes, so that the system takes the whole path as the
// program: unquoted, a path with blanks ("C:\Program Files\...") would first
// be tried cut at each blank, running C:\Program.exe if somebody put one there.
Text Quoted(const Text& path) { return Text("\"") + path + "\""; }

// The path of a temporary file: in the programs' own temporary folder, which
// only administrators may change and nobody can foretell, never in the
// install folder that the user chose.
Text TemporaryPath(Temporary file) { return holds.programTemp + "\\" + kTemporaryFiles[file]; }

// Writes payload as the temporary file, new, held and checked against the
// payload (WriteHeldPayload), and logs it; on failure fills *failure with what.
bool WriteStep(Temporary file, ByteArrayConstant payload, const char* what,
               InstallFailure* failure) {
  Text path = TemporaryPath(file);
  platform::SetLastErrorCode(0);
  FileSum sum;
  if (!PayloadSum(payload, &sum.size, &sum.crc) || !JournalTemporaryFile(path, sum)) {
    uint32_t error = platform::LastErrorCode();
    LogResult(Text("写出 ") + path, false, error);
    return Failed(failure, what, ErrorReason(error));
  }
  holds.temporaries[file] = WriteHeldPayload(path.c_str(), payload);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("写出 ") + path + "（" + NumberText(PayloadLength(payload)) +
                " 字节，新建，仅管理员可改，使用完之前任何人都不能改动、改名或删除，已与安装程序中的核对）",
            holds.temporaries[file] != nullptr, error);
  return holds.temporaries[file] || Failed(failure, what, ErrorReason(error));
}

// Copies from, which holds payload, to to, replacing it, and logs it; on
// failure fills *failure.
bool CopyStep(const Text& from, ByteArrayConstant payload, const Text& to, const char* what,
              InstallFailure* failure) {
  platform::SetLastErrorCode(0);
  FileSum sum;
  bool copied = PayloadSum(payload, &sum.size, &sum.crc) && JournalFileWrite(to, &sum, false) &&
                platform::CopyFileReplacing(from.c_str(), to.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("复制 ") + from + " 到 " + to, copied, error);
  return copied || Failed(failure, what, ErrorReason(error));
}

// Lets go of a temporary file the run wrote and deletes it, and logs the
// outcome; a file left behind stops nothing. Nothing happens to one that
// this run did not write.
void DeleteTemporary(Temporary file) {
  if (!holds.temporaries[file]) return;
  Text path = TemporaryPath(file);
  platform::SetLastErrorCode(0);
  bool deleted = ReleaseHeldPayload(holds.temporaries[file]);
  holds.temporaries[file] = nullptr;
  LogResult(Text("删除临时文件 ") + path, deleted, platform::LastErrorCode());
}

// Compares a file that reached the system folder with the payload it was
// made from; one that differs is deleted at once. Logs it; on a difference
// or a file that cannot be read, fills *failure with what.
bool CheckSystemCopy(const Text& path, ByteArrayConstant payload, const char* what,
                     InstallFailure* failure) {
  platform::SetLastErrorCode(0);
  bool same = FileMatchesPayload(path.c_str(), payload);
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("核对 ") + path + " 与安装程序中的文件", same, error);
  if (same) return true;
  platform::SetLastErrorCode(0);
  bool deleted = platform::RemoveFile(path.c_str());
  LogResult(Text("删除不一致的 ") + path, deleted, platform::LastErrorCode());
  return Failed(failure, what,
                Text("系统目录中的文件与安装程序中的不一致或无法读取（") + ErrorReason(error) +
                    "），" + (deleted ? "已删除。" : "且无法删除。"));
}

// A program's window (the script's console) took the keyboard from the
// wizard; once it is gone, the wizard takes it back, so that Esc reaches it
// again. A console closes a moment after its program ended, so this asks for
// up to two seconds; a window the user went to keeps the keyboard.
void ReclaimForeground() {
  for (int attempt = 0; attempt < 20 && !platform::WindowInForeground(); ++attempt) {
    platform::ReclaimVacantForeground();
    platform::Pause(100);
  }
}

// Starts program (a full path) as the installation starts its programs
// (RunInstallationProgram); when the wizard was in front, it takes the
// keyboard back after the program's console is gone.
ProgramRun RunStep(const Text& program, const Text& commandLine, int showState,
                   const Text& workingDirectory) {
  bool wizardInFront = platform::WindowInForeground();
  ProgramRun run =
      RunInstallationProgram(program, commandLine, showState, workingDirectory, holds.programs);
  if (wizardInFront) ReclaimForeground();
  return run;
}

// "程序的退出代码为 N。"
Text ExitCodeReason(const char* program, uint32_t exitCode) {
  return Text(program) + " 的退出代码为 " + NumberText(exitCode) + "。";
}

// How the log and the box describe a service's condition.
Text ConditionText(const char* service, const ServiceCondition& condition) {
  Text text = Text(service) + "：";
  if (!condition.known) return text + "无法查询（" + ErrorReason(condition.error) + "）";
  if (!condition.installed) return text + "没有安装";
  switch (condition.state) {
    case platform::kServiceRunning:
      return text + "运行中";
    case platform::kServiceStartPending:
      return text + "正在启动";
    case platform::kServiceStopPending:
      return text + "正在停止";
    case platform::kServiceStopped:
      return text + "已停止" +
             (condition.exitCode && condition.exitCode != kServiceNeverStarted
                  ? Text("（") + ErrorReason(condition.exitCode) + "）"
                  : Text());
    default:
      return text + "状态 " + NumberText(condition.state);
  }
}

// True when the service will not come up by waiting: it is not installed,
// or it stopped with an error.
bool GaveUp(const ServiceCondition& condition) {
  if (!condition.known) return false;
  if (!condition.installed) return true;
  return condition.state == platform::kServiceStopped && condition.exitCode != 0 &&
         condition.exitCode != kServiceNeverStarted;
}

// Follows both services after their setup ended until both run (true), or
// until one of them will not (not installed, stopped with an error: at
// once) or the time is up (a quarter of an hour while one is starting, else
// a minute); then *why says which service is how.
bool WaitForServices(Text* why) {
  uint32_t begin = platform::Milliseconds();
  bool told = false;
  for (;;) {
    ServiceCondition server = QueryServiceCondition(kServerService);
    ServiceCondition guardian = QueryServiceCondition(kGuardianService);
    bool serverRuns = server.installed && server.state == platform::kServiceRunning;
    bool guardianRuns = guardian.installed && guardian.state == platform::kServiceRunning;
    if (serverRuns && guardianRuns) return true;
    Text states = ConditionText(kServerService, server) + "；" + ConditionText(kGuardianService, guardian);
    if (GaveUp(server) || GaveUp(guardian)) {
      LogLine(Text("数据库服务状态：") + states);
      *why = Text("数据库服务不会运行起来（") + states + "）。";
      return false;
    }
    bool starting = (server.installed && server.state != platform::kServiceStopped) ||
                    (guardian.installed && guardian.state != platform::kServiceStopped);
    uint32_t waited = platform::Milliseconds() - begin;
    uint32_t limit = starting ? kServiceStartingMilliseconds : kServiceSilentMilliseconds;
    if (waited >= limit) {
      LogLine(Text("数据库服务状态：") + states);
      *why = Text("数据库服务在 ") + (starting ? "15 分钟" : "60 秒") + "内没有运行起来（" + states + "）。";
      return false;
    }
    if (!told && waited >= 5000) {
      told = true;
      ReportStatus(kStatusServices);
      LogLine(Text("等待数据库服务启动：") + states);
    }
    if (cancelRequested) return false;  // the caller says why
    platform::Pause(kServicePollMilliseconds);
  }
}

// Asks a service to stop, without waiting, and logs whether it could ask. A
// service that is not installed (the usual case on a new machine) cannot be
// asked; that is no error, and the stop calls leave no error code to report.
void RequestStop(const char* service) {
  // One that runs is noted first, so that an undo starts it again.
  ServiceCondition now = QueryServiceCondition(service);
  if (now.installed && now.state != platform::kServiceStopped && !JournalServiceStop(service)) {
    LogLine(Text("没有请求停止服务 ") + service + "：无法写入回滚记录");
    return;
  }
  bool asked = StopService(service);
  LogLine(Text("请求停止服务 ") + service +
          (asked ? "：已停止或已请求停止" : "：未请求（服务未安装、无法打开或不接受停止）"));
}

// The database server: installed through its own setup program unless both
// its services already run. Judged by its effect: both services running.
bool InstallDatabaseServer(InstallFailure* failure) {
  SetInstallStep("安装数据库服务器");
  ReportStatus(kStatusServer);
  bool serverRunning = IsServiceRunning(kServerService);
  bool guardianRunning = IsServiceRunning(kGuardianService);
  if (serverRunning && guardianRunning) {
    LogLine("数据库服务已在运行，不再安装数据库服务器");
    SetBarWidth(70);
    return true;
  }
  RequestStop(kServerService);
  RequestStop(kGuardianService);
  if (!WriteStep(kServerSetupFile, PayloadServerSetup, "无法写出数据库服务器的安装程序 zj.exe。",
                 failure)) {
    return false;
  }
  SetBarWidth(35);
  // It runs in its own folder, where nothing but what we wrote lies and only
  // administrators may add anything: from the installer's folder (a
  // download folder) or the install folder the user chose it could load a
  // DLL that somebody left there.
  Text setup = TemporaryPath(kServerSetupFile);
  // The server is a product of its own that may hold data once it ran: what
  // its setup does is never undone.
  JournalNote("数据库服务器（由它自己的安装程序 zj.exe 安装）");
  ProgramRun run =
      RunStep(setup, Quoted(setup) + " /silent", job->showState, holds.programTemp);
  holds.serverSetupRan = run.started;
  if (!run.started) {
    return Failed(failure, "数据库服务器的安装程序 zj.exe 无法启动。", ErrorReason(run.error));
  }
  Text why;
  bool up = WaitForServices(&why);
  if (!up && !Going(failure)) return false;
  if (!up) {
    return Failed(failure, "数据库服务器没有安装成功。",
                  Text("安装程序 zj.exe 已结束（退出代码 ") + NumberText(run.exitCode) + "），但" + why);
  }
  LogLine("数据库服务已运行");
  SetBarWidth(70);
  DeleteTemporary(kServerSetupFile);
  return true;
}

// The ODBC driver: into the system folder, then registered by its script,
// judged by the driver's registry value.
bool InstallOdbcDriver(InstallFailure* failure) {
  SetInstallStep("安装 ODBC 驱动");
  ReportStatus(kStatusDriver);
  if (!WriteStep(kDriverCopy, PayloadOdbcDriver, "无法写出 ODBC 驱动程序 OdbcFb.dll。", failure) ||
      !WriteStep(kScriptFile, PayloadOdbcScript, "无法写出 ODBC 驱动的注册脚本 az.cmd。", failure)) {
    return false;
  }
  Text driver = TemporaryPath(kDriverCopy);
  Text script = TemporaryPath(kScriptFile);
  Text systemFolder = GetSpecialFolder(platform::kFolderSystem);
  if (systemFolder.empty()) {
    return Failed(failure, "无法把 ODBC 驱动程序复制到系统目录。", "找不到 Windows 系统目录。");
  }
  if (!CopyStep(driver, PayloadOdbcDriver, systemFolder + "OdbcFb.dll", "无法把 ODBC 驱动程序复制到系统目录。",
                failure)) {
    return false;
  }
  SetBarWidth(105);
  // The system's command interpreter runs the script, by its full path. The
  // script's first line copies "odbcFB.dll" of its current directory into the
  // system folder: run in the programs' own folder it finds the driver just
  // written there, never a file that lies beside the installer in a download
  // folder; its "reg" commands are found along the system's PATH alone, and
  // where a command interpreter looks in its current folder first, that
  // folder holds nothing but ours.
  // What the script writes, as it was, so that a failure puts it back.
  for (const char* value : kDriverValues) {
    platform::SetLastErrorCode(0);
    if (!JournalRegistryValue(kDriverKey, value, nullptr)) {
      return Failed(failure, "无法注册 ODBC 驱动。",
                    Text("无法读取注册表 HKLM\\") + kDriverKey + " 的 " + value + " 值（" +
                        ErrorReason(platform::LastErrorCode()) + "）。");
    }
  }
  Text interpreter = holds.programs.systemFolder + "\\cmd.exe";
  ProgramRun run = RunStep(interpreter, ScriptCommandLine(interpreter, script), job->showState,
                           holds.programTemp);
  if (!run.started) {
    return Failed(failure, "ODBC 驱动的注册脚本 az.cmd 无法启动。", ErrorReason(run.error));
  }
  // What the script made of each value, also when it failed halfway: the
  // undo gives a value back only while it is still that.
  for (const char* value : kDriverValues) {
    platform::SetLastErrorCode(0);
    if (!JournalRegistryWritten(kDriverKey, value)) {
      return Failed(failure, "无法注册 ODBC 驱动。",
                    Text("无法读取注册表 HKLM\\") + kDriverKey + " 的 " + value + " 值（" +
                        ErrorReason(platform::LastErrorCode()) + "）。");
    }
  }
  if (run.exitCode != 0) {
    return Failed(failure, "ODBC 驱动没有注册成功。", ExitCodeReason("注册脚本 az.cmd", run.exitCode));
  }
  // The script copied the driver once more: what the system folder holds now
  // is what every ODBC client will load.
  if (!CheckSystemCopy(systemFolder + "OdbcFb.dll", PayloadOdbcDriver,
                       "系统目录中的 ODBC 驱动程序与安装程序中的不一致。", failure)) {
    return false;
  }
  // Both values must name the driver in the system folder: the script
  // writes what %windir% expands to, and a "windir" of somebody's own would
  // register a driver in their folder.
  Text expected = holds.programs.systemFolder + "\\" + kDriverFile;
  for (const char* value : {"Driver", "Setup"}) {
    Text registered;
    platform::SetLastErrorCode(0);
    bool found = platform::ReadMachineRegistryText(kDriverKey, value, &registered);
    uint32_t error = platform::LastErrorCode();
    LogResult(Text("读取注册表 HKLM\\") + kDriverKey + " 的 " + value + " 值" +
                  (found ? Text("（") + registered + "）" : Text()),
              found, error);
    if (!found) {
      return Failed(failure, "ODBC 驱动没有注册成功。",
                    Text("注册表中没有驱动的 ") + value + " 值（" + ErrorReason(error) + "）。");
    }
    if (!SameTextIgnoringCase(registered.c_str(), expected.c_str())) {
      return Failed(failure, "ODBC 驱动没有注册成功。",
                    Text("注册表中驱动的 ") + value + " 值为 " + registered + "，应为 " +
                        expected + "。");
    }
  }
  SetBarWidth(140);
  DeleteTemporary(kDriverCopy);
  DeleteTemporary(kScriptFile);
  return true;
}

// The application: its archive written and extracted into the install directory.
bool InstallApplication(InstallFailure* failure) {
  SetInstallStep("解压应用程序文件");
  ReportStatus(kStatusApplication);
  // The application may have been started since the installation began:
  // nothing of it is replaced while it runs, rather than half of it.
  Text inUse, programs;
  if (InstalledFilesInUse(InstallDir(), &inUse, &programs)) {
    LogLine(InUseMessage(inUse, programs));
    return Failed(failure, "无法替换应用程序文件。", InUseMessage(inUse, programs) + "请关闭它后再安装。");
  }
  if (!WriteStep(kArchiveFile, PayloadAppArchive, "无法写出应用程序的压缩包 zwj.zip。", failure)) {
    return false;
  }
  Text archive = TemporaryPath(kArchiveFile);
  SetBarWidth(175);
  ApplicationExtraction how = {InstallDir(), holds.applicationRights, [] { return cancelRequested.load(); }};
  Text why;
  uint32_t error = 0;
  if (!ExtractApplication(archive, how, &why, &error)) {
    if (error == kExtractionCancelled) return Going(failure);
    return Failed(failure, "无法解压应用程序文件。", why);
  }
  // What the archive put there is what its removal may take away again; of
  // an earlier installation, what the new archive lacks goes.
  if (!NoteInstalledArchive(archive.c_str(), failure) || !RemoveDroppedFiles(failure)) return false;
  SetBarWidth(210);
  DeleteTemporary(kArchiveFile);
  return true;
}

// The desktop shortcut to the application, on the all-users desktop: only
// administrators may change that folder, whereas the signed-in user's own
// desktop lies wherever their registry says, a place their programs could
// redirect the save to.
bool CreateShortcut(InstallFailure* failure) {
  SetInstallStep("创建桌面快捷方式");
  ReportStatus(kStatusShortcut);
  Text desktop = GetSpecialFolder(platform::kFolderCommonDesktop);
  // Without it the name alone would be saved relative to the current folder.
  if (desktop.empty()) {
    LogLine("找不到桌面文件夹，无法创建快捷方式");
    return Failed(failure, "无法在桌面上创建快捷方式。", "找不到桌面文件夹。");
  }
  Text link = desktop + kShortcutName;
  Text target = InstallDir() + kShortcutTarget;
  platform::SetLastErrorCode(0);
  // What the shell writes is not known before: the undo takes the link
  // there, on a desktop only administrators may change.
  bool saved = JournalFileWrite(link + ".lnk", nullptr, false) && platform::WriteShellLink(link.c_str(), target.c_str());
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("创建快捷方式 ") + link + ".lnk -> " + target, saved, error);
  // An earlier version put it on the user's own desktop: that one is theirs
  // to delete, never ours through a path their registry chooses.
  Text own = GetSpecialFolder(platform::kFolderDesktop) + kShortcutName + ".lnk";
  if (saved && platform::Exists(own.c_str())) {
    LogLine(Text("当前用户的桌面上还有早先版本创建的快捷方式 ") + own + "，安装程序不删除它（用户可以自行删除）");
  }
  return saved || Failed(failure, "无法在桌面上创建快捷方式。", ErrorReason(error));
}

// Every step of the installation in its order; false at the first one that
// failed, with *failure saying which and why.
// The install folder made and held, refused when the installation could not
// rely on it (CheckInstallFolder), and labelled when others may change it.
bool GuardStep(InstallFailure* failure) {
  SetInstallStep("创建安装目录");
  ReportStatus(kStatusFolder);
  platform::SetLastErrorCode(0);
  bool trusted = platform::TrustOnlyAdministratorsRedirections();
  LogResult("只跟随管理员创建的联接点（重定向信任）", trusted, trusted ? 0 : platform::LastErrorCode());
  // The levels the guard is about to make go into the journal first, the
  // topmost first, so that undoing takes them away again.
  Text own = InstallDir() + kUninstallerFolder + "\\";
  const char* dir = own.c_str();
  for (const char* p = dir; *p; p = NextChar(p)) {
    if (*p != '\\' || p - dir < 3) continue;
    Text level(dir, static_cast<size_t>(p - dir));
    if (platform::GetAttributes(level.c_str()) != platform::kInvalidAttributes) continue;
    if (!JournalFolderMade(level)) {
      return Failed(failure, "安装目录不能使用。", ErrorReason(platform::LastErrorCode()));
    }
  }
  holds.folders.beforeLabel = JournalLabel;
  FolderVerdict verdict =
      GuardInstallFolder(InstallDir().c_str(), &holds.folders, &holds.applicationRights);
  if (verdict.problem != FolderProblem::kNone) {
    Text why = FolderRefusalText(verdict);
    LogLine(Text("安装目录 ") + InstallDir() + " 不能使用：" + why);
    return Failed(failure, "安装目录不能使用。", why);
  }
  HeldFolder* folder = FindHeld(&holds.folders, InstallDir().c_str());
  installFolderLabelled = folder && folder->labelled;
  LogLine(Text("安装目录 ") + InstallDir() + " 已创建并检查" +
          (folder && folder->labelled ? "；安装程序运行期间只有管理员可以向其中添加或改动文件" : ""));
  return true;
}

// The places the installation's programs get: the system's folders, and a
// new temporary folder that only administrators may change, below the
// Windows folder's Temp (which every user may add to), under a name nobody
// can foretell; the temporary programs are written and run there.
bool ProgramPlacesStep(InstallFailure* failure) {
  ChildPlaces places = {platform::SystemFolder(), platform::WindowsFolder(), Text()};
  if (places.systemFolder.empty() || places.windowsFolder.empty()) {
    return Failed(failure, "无法准备安装程序要运行的程序。", "找不到 Windows 目录或系统目录。");
  }
  // Made first, only administrators' from its creation, and journaled then:
  // the journal never names a folder somebody else could have made first.
  holds.programTemp = MakePrivateTempFolder(places.windowsFolder, kSetupFolderPrefix);
  if (!holds.programTemp.empty() && !JournalTemporaryFolder(holds.programTemp)) {
    uint32_t noted = platform::LastErrorCode();
    platform::RemoveEmptyDirectory(holds.programTemp.c_str());
    holds.programTemp = Text();
    platform::SetLastErrorCode(noted);
  }
  uint32_t error = holds.programTemp.empty() ? platform::LastErrorCode() : 0;
  LogResult(Text("创建仅管理员可改的临时目录 ") + holds.programTemp, !holds.programTemp.empty(),
            error);
  if (holds.programTemp.empty()) {
    return Failed(failure, "无法准备安装程序要运行的程序。",
                  Text("无法创建临时目录（") + ErrorReason(error) + "）。");
  }
  places.tempFolder = holds.programTemp;
  programTempSeen = new Text(holds.programTemp);
  holds.programs.systemFolder = places.systemFolder;
  holds.programs.environment = ChildEnvironment(places);
  return true;
}

// The programs are done and the application's folder lies in the install
// folder: its label goes back to what it was.
bool UnguardStep(InstallFailure* failure) {
  HeldFolder* folder = FindHeld(&holds.folders, InstallDir().c_str());
  if (!folder || !folder->labelled) return true;
  platform::SetLastErrorCode(0);
  bool lowered = LowerLabel(folder);
  installFolderLabelled = !lowered;
  uint32_t error = platform::LastErrorCode();
  LogResult(Text("恢复安装目录 ") + InstallDir() + " 原来的完整性标签", lowered, error);
  return lowered || Failed(failure, "无法恢复安装目录原来的权限。", ErrorReason(error));
}

// Every step of the installation in its order; false at the first one that
// failed, with *failure saying which and why.
bool InstallEverything(InstallFailure* failure) {
  // The install folder keeps its label until the application's folder lies in
  // it: while it is empty, whoever may change it could turn it into a junction.
  if (!GuardStep(failure)) return false;
  // Before anything changes, through the held folder: what an earlier
  // installation left.
  NoteMachineBeforeInstall(InstallDir());
  if (!Going(failure) || !ProgramPlacesStep(failure) || !Going(failure) ||
      !InstallDatabaseServer(failure) || !Going(failure) || !InstallOdbcDriver(failure) ||
      !Going(failure) || !InstallApplication(failure) || !UnguardStep(failure) || !Going(failure) ||
      !CreateShortcut(failure) || !Going(failure)) {
    return false;
  }
  // The server's setup puts its own folder into the start menu: it goes when
  // this run ran that setup, and a server that was there before keeps it.
  SetInstallStep("删除数据库服务器的开始菜单文件夹");
  Text menuFolder = GetSpecialFolder(platform::kFolderCommonPrograms) + kServerStartMenuFolder;
  if (holds.serverSetupRan) {
    bool removed = RemoveFolderTree(menuFolder.c_str());
    LogLine(Text("删除开始菜单文件夹 ") + menuFolder + (removed ? "：已删除" : "：没有删除（不存在或无法删除）"));
  } else {
    LogLine(Text("保留开始菜单文件夹 ") + menuFolder + "：数据库服务器不是本次安装的");
  }
  SetInstallStep("安装表格控件");
  ReportStatus(kStatusGridControl);
  if (!RegisterGridControl(job->stagingFolder, holds.programs, failure) || !Going(failure)) return false;
  // Last: Windows lists the program only after everything else succeeded.
  SetInstallStep("登记卸载信息");
  ReportStatus(kStatusRecord);
  return RecordInstallation(InstallDir(), failure) && Going(failure);
}

// Lets go of everything the run holds: its temporary files are deleted, the
// programs' temporary folder is removed, the install folder's label goes back
// and its levels are let go.
void ReleaseHolds() {
  for (int file = 0; file < kTemporaryCount; ++file) DeleteTemporary(static_cast<Temporary>(file));
  if (!holds.programTemp.empty()) {
    bool removed = RemoveFolderTree(holds.programTemp.c_str());
    LogLine(Text("删除临时目录 ") + holds.programTemp + (removed ? "：已删除" : "：没有删除"));
    holds.programTemp = Text();
  }
  ReleaseFolders(&holds.folders);
  installFolderLabelled = false;
  holds.programs = ProgramSetting();
}

}  // namespace

const char* const kInstallStatusTexts[] = {kStatusFolder,      kStatusServer,   kStatusServices,
                                           kStatusDriver,      kStatusApplication, kStatusShortcut,
                                           kStatusGridControl, kStatusRecord,   kStatusUndo,
                                           kStatusDone};

void SetInstallCancelled(bool cancelled) { cancelRequested = cancelled; }
const int kInstallStatusTextCount = sizeof kInstallStatusTexts / sizeof kInstallStatusTexts[0];

void ReportStoppedInstallation() {
  if (!job) {
    LogStoppedInstallation(Text());
    return;
  }
  Text left;
  const Text* temp = programTempSeen;
  for (const char* name : kTemporaryFiles) {
    if (!temp) break;
    Text path = *temp + "\\" + name;
    if (platform::Exists(path.c_str())) left += (left.empty() ? Text() : Text("、")) + path;
  }
  LogStoppedInstallation(left);
  // A program it started may still run from there: the label stays, so that
  // nobody else can add to the folder meanwhile; it outlives the installer.
  if (installFolderLabelled) {
    LogLine(Text("安装目录 ") + InstallDir() +
            " 保留了安装期间的高完整性标签（只有管理员可以向其中添加文件），因为安装程序启动的程序可能仍在运行");
  }
}

bool RunInstallSequence(const InstallRequest& request, InstallFailure* failure) {
  job = &request;
  currentStatus = nullptr;
  holds = RunHolds();  // a run starts holding nothing
  OpenInstallLog(request.logPath, InstallDir().c_str());
  // One installation per machine: the driver, the grid control and the
  // entry are one each, and a second folder would take them over from the
  // first, which could then be neither listed nor removed cleanly.
  Text listed = ListedInstallDirectory();
  bool elsewhere = !listed.empty() && !SameTextIgnoringCase(listed.c_str(), InstallDir().c_str());
  platform::SetLastErrorCode(0);
  bool com = platform::InitializeCom();
  bool installed = false;
  bool journal = false;
  if (elsewhere) {
    LogLine(Text("Corvane房产中介系统 已经安装在 ") + listed + "，不安装到另一个文件夹 " + InstallDir());
    Failed(failure, "Corvane房产中介系统 已经安装在另一个文件夹中。",
           Text("它安装在 ") + listed + "。要安装到别的文件夹，请先在“程序和功能”中卸载它；"
           "要更新它，请选择它所在的文件夹。");
  } else if (!com) {
    uint32_t error = platform::LastErrorCode();
    LogResult("初始化 COM", false, error);
    Failed(failure, "无法初始化安装所需的系统组件（COM）。", ErrorReason(error));
  } else if (BeginJournal(InstallDir(), failure)) {
    journal = true;
    installed = InstallEverything(failure);
  }
  ReleaseHolds();
  if (installed) {
    CommitJournal();
    SetBarWidth(250);
    ReportStatus(kStatusDone);
    LogLine("结果：安装完成，退出代码 0");
  } else {
    if (journal) {
      // Everything this run changed goes back, newest first; what the
      // server's own setup did stays.
      ReportStatus(kStatusUndo);
      UndoReport undone;
      bool complete = RollBackJournal(&undone);
      if (currentStatus) ReportStatus(currentStatus);  // the step that failed
      failure->outcome = RollBackSentence(complete, undone);
      failure->undone = complete;
      if (!complete) failure->outcome += Text("\r\n没有恢复的：\r\n") + undone.problems;
    }
    LogLine(Text("结果：安装失败，退出代码 1。") + failure->what + "原因：" + failure->reason +
            failure->outcome);
  }
  if (com) platform::UninitializeCom();
  return installed;
}
