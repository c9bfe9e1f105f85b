#include "install/install_report.h"

#include <new>

#include <string.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_services.h"

namespace {

// The log of this run. Never destroyed: the worker may write to it while the
// main thread ends the process.
platform::FileHandle logFile = nullptr;
uint32_t logStart = 0;
alignas(Text) unsigned char logPathStorage[sizeof(Text)];
Text& logPath = *new (logPathStorage) Text();
// The error of the first write that did not reach the log, 0 while all did.
uint32_t logWriteError = 0;
// The step the installation is at, for a line when it is stopped halfway.
const char* currentStep = "开始";

// The first line of every log: how a log of ours is told from other files.
constexpr char kLogTitle[] = "Corvane房产中介系统 安装日志\r\n";

const LogKind* logKind = &kInstallLogKind;

// Two digits, with a leading zero.
Text TwoDigits(int value) {
  Text digits = NumberText(value);
  return digits.size() < 2 ? Text("0") + digits : digits;
}

// "20261213-090507" for a file name, or "2026-12-13 09:05:07" to read.
Text TimeText(const platform::LocalTime& t, bool forFileName) {
  if (forFileName) {
    return NumberText(t.year) + TwoDigits(t.month) + TwoDigits(t.day) + "-" + TwoDigits(t.hour) +
           TwoDigits(t.minute) + TwoDigits(t.second);
  }
  return NumberText(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// Creates a log file that replaces nothing: the name itself, or with "-2",
// "-3", ... before ".log" when a log of the same second exists.
platform::FileHandle CreateLogFile(const Text& folder, const Text& stamp, Text* path) {
  for (int attempt = 1; attempt < 100; ++attempt) {
    *path = folder + logKind->filePrefix + stamp;
    if (attempt > 1) *path += Text("-") + NumberText(attempt);
    *path += ".log";
    platform::FileHandle file = platform::CreateNewShared(path->c_str());
    if (file) return file;
    if (platform::LastErrorCode() != 80 && platform::LastErrorCode() != 183) break;  // not "exists"
  }
  *path = Text();
  return nullptr;
}

// Appends text to the log; the first write that falls short is remembered,
// so that nobody is pointed to a log that misses lines.
void WriteRaw(const Text& text) {
  uint32_t written = 0;
  platform::SetLastErrorCode(0);
  bool ok = platform::WriteToFile(logFile, text.c_str(), static_cast<uint32_t>(text.size()), &written);
  if ((!ok || written != text.size()) && logWriteError == 0) {
    uint32_t error = platform::LastErrorCode();
    logWriteError = error ? error : 112;  // a short write: the disk is full
  }
}

// Opens the log that /LOG= names: a new file, or one of our earlier logs, which
// is added to. Any other file is left as it is, and a link is never followed.
// Null, with the last error, when the log cannot go there.
platform::FileHandle OpenNamedLog(const char* path, bool* appended) {
  *appended = false;
  platform::FileHandle file = platform::CreateNewShared(path);
  if (file) return file;
  uint32_t error = platform::LastErrorCode();
  if (error != 80 && error != 183) return nullptr;  // not "exists"
  file = platform::OpenExistingForUpdate(path);
  if (!file) return nullptr;
  uint32_t length = static_cast<uint32_t>(strlen(logKind->title));
  char title[64];
  uint32_t read = 0;
  bool ours = length <= sizeof title && platform::ReadFromFile(file, title, length, &read) &&
              read == length && memcmp(title, logKind->title, length) == 0;
  if (!ours || !platform::SeekFile(file, 0, 2, nullptr)) {
    platform::CloseFile(file);
    platform::SetLastErrorCode(ours ? platform::LastErrorCode() : 80);
    return nullptr;
  }
  *appended = true;
  return file;
}

}  // namespace

const LogKind kInstallLogKind = {"CorvaneSetup-", kLogTitle, "安装程序", "安装目录"};
const LogKind kUninstallLogKind = {"CorvaneUninstall-", "Corvane房产中介系统 卸载日志\r\n", "卸载程序",
                                   "安装目录"};

void SetLogKind(const LogKind& kind) { logKind = &kind; }

bool Failed(InstallFailure* failure, const char* what, const Text& reason) {
  failure->what = what;
  failure->reason = reason;
  return false;
}

Text ErrorReason(uint32_t code) {
  // COM's codes (HRESULTs) are known by their hexadecimal spelling.
  Text number = NumberText(code);
  if (code >= 0x80000000u) {
    static const char kDigits[] = "0123456789ABCDEF";
    number = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) number.Append(&kDigits[(code >> shift) & 0xF], 1);
  }
  Text reason = Text("错误 ") + number;
  Text message = platform::SystemErrorText(code);
  if (!message.empty()) reason += Text("：") + message;
  return reason;
}

bool OpenInstallLog(const char* path, const char* installDirectory) {
  if (logFile) return true;
  platform::LocalTime now = platform::CurrentLocalTime();
  logStart = platform::Milliseconds();
  logWriteError = 0;
  currentStep = "开始";
  Text refused;  // why the log is not where /LOG= asked
  if (path) {
    platform::SetLastErrorCode(0);
    bool appended = false;
    logFile = OpenNamedLog(path, &appended);
    if (appended) WriteRaw("\r\n");  // an empty line between two runs
    if (logFile) {
      logPath = Text(path);
    } else {
      uint32_t error = platform::LastErrorCode();
      refused = Text("日志无法写到 ") + path + "（" +
                (error == 80 ? Text("那里已有一个不是安装日志的文件") : ErrorReason(error)) +
                "），改写到临时文件夹。\r\n";
    }
  }
  if (!logFile) {
    Text folder = platform::TempFolder();
    if (!folder.empty()) logFile = CreateLogFile(folder, TimeText(now, true), &logPath);
  }
  if (!logFile) return false;
  Text installer = platform::ModulePath();
  uint64_t size = 0;
  Text sizeText = platform::FileSize(installer.c_str(), &size)
                      ? NumberText(static_cast<long long>(size)) + " 字节"
                      : Text("大小未知");
  Text header = Text(logKind->title) + refused;
#ifdef CORVANE_VERSION
  header += Text(logKind->programLabel) + "版本：" + CORVANE_VERSION + "\r\n";
#endif
  header += Text(logKind->programLabel) + "：" + installer + "（" + sizeText + "）\r\n";
  header += Text("Windows 版本：") + platform::WindowsVersion() + "\r\n";
  header += Text("开始时间：") + TimeText(now, false) + "\r\n";
  header += Text(logKind->folderLabel) + "：" + installDirectory + "\r\n";
  WriteRaw(header);
  return true;
}

void LogLine(const Text& line) {
  if (!logFile) return;
  uint32_t elapsed = platform::Milliseconds() - logStart;
  Text fraction = NumberText(elapsed % 1000);
  while (fraction.size() < 3) fraction = Text("0") + fraction;
  Text seconds = NumberText(elapsed / 1000);
  Text stamp = "[";
  for (size_t width = seconds.size(); width < 5; ++width) stamp += " ";
  // One write per line, so that lines of two threads never interleave.
  WriteRaw(stamp + seconds + "." + fraction + "] " + line + "\r\n");
}

void LogResult(const Text& what, bool ok, uint32_t errorCode) {
  LogLine(what + (ok ? Text("：成功") : Text("：失败，") + ErrorReason(errorCode)));
}

void CloseInstallLog() {
  if (logFile) platform::CloseFile(logFile);
  logFile = nullptr;
  logPath = Text();
  logWriteError = 0;
}

void LogAlone(const char* path, const Text& line) {
  OpenInstallLog(path, "");
  LogLine(line);
  CloseInstallLog();
}

void SetInstallStep(const char* step) {
  currentStep = step;
  LogLine(Text("—— ") + step);
}

void LogStoppedInstallation(const Text& leftFiles) {
  LogLine(Text("安装程序在安装过程中被关闭，安装没有完成。进行到的步骤：") + currentStep +
          (leftFiles.empty() ? Text("；没有留下临时文件") : Text("；留下的临时文件：") + leftFiles));
}

Text InstallLogPath() { return logPath; }

Text FailureMessage(const InstallFailure& failure) {
  Text message = failure.what + "\r\n\r\n原因：" + failure.reason + "\r\n\r\n安装未完成。";
  if (!failure.outcome.empty()) message += failure.outcome + "\r\n\r\n";
  if (logPath.empty()) {
    message += "安装日志无法写出。";
  } else if (logWriteError != 0) {
    message += Text("安装日志没有写完整（") + ErrorReason(logWriteError) + "）：\r\n" + logPath;
  } else {
    message += Text("详细经过记录在安装日志中：\r\n") + logPath;
  }
  return message;
}

ProgramRun RunLoggedProgram(const Text& commandLine, int showState, const char* workingDirectory) {
  Text where = workingDirectory ? Text(workingDirectory) : platform::CurrentDirectory();
  LogLine(Text("启动 ") + commandLine + "（工作目录 " + where + "）");
  ProgramRun run = {false, 0, 0};
  uint32_t begin = platform::Milliseconds();
  platform::SetLastErrorCode(0);
  run.started = LaunchProcess(commandLine.c_str(), showState, workingDirectory, &run.exitCode);
  if (!run.started) {
    run.error = platform::LastErrorCode();
    LogLine(Text("无法启动：") + ErrorReason(run.error));
    return run;
  }
  uint32_t took = platform::Milliseconds() - begin;
  LogLine(Text("已结束，退出代码 ") + NumberText(run.exitCode) + "，用时 " +
          NumberText(took / 1000) + "." + NumberText(took % 1000 / 100) + " 秒");
  return run;
}
