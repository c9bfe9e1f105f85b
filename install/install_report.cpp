#include "install/install_report.h"

#include <new>

#include "platform/files.h"
#include "platform/process.h"

namespace {

// The log of this run. Never destroyed: the worker may write to it while the
// main thread ends the process.
platform::FileHandle logFile = nullptr;
uint32_t logStart = 0;
alignas(Text) unsigned char logPathStorage[sizeof(Text)];
Text& logPath = *new (logPathStorage) Text();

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
    *path = folder + "CorvaneSetup-" + stamp;
    if (attempt > 1) *path += Text("-") + NumberText(attempt);
    *path += ".log";
    platform::FileHandle file = platform::CreateNewShared(path->c_str());
    if (file) return file;
    if (platform::LastErrorCode() != 80 && platform::LastErrorCode() != 183) break;  // not "exists"
  }
  *path = Text();
  return nullptr;
}

void WriteRaw(const Text& text) {
  uint32_t written = 0;
  platform::WriteToFile(logFile, text.c_str(), static_cast<uint32_t>(text.size()), &written);
}

}  // namespace

bool Failed(InstallFailure* failure, const char* what, const Text& reason) {
  failure->what = what;
  failure->reason = reason;
  return false;
}

Text ErrorReason(uint32_t code) {
  Text reason = Text("错误 ") + NumberText(code);
  Text message = platform::SystemErrorText(code);
  if (!message.empty()) reason += Text("：") + message;
  return reason;
}

bool OpenInstallLog(const char* path, const char* installDirectory) {
  if (logFile) return true;
  platform::LocalTime now = platform::CurrentLocalTime();
  logStart = platform::Milliseconds();
  if (path) {
    logFile = platform::CreateForWrite(path);
    logPath = logFile ? Text(path) : Text();
  } else {
    Text folder = platform::TempFolder();
    if (!folder.empty()) logFile = CreateLogFile(folder, TimeText(now, true), &logPath);
  }
  if (!logFile) return false;
  Text installer = platform::ModulePath();
  uint64_t size = 0;
  Text sizeText = platform::FileSize(installer.c_str(), &size)
                      ? NumberText(static_cast<long long>(size)) + " 字节"
                      : Text("大小未知");
  Text header = Text("Corvane房产中介系统 安装日志\r\n");
#ifdef CORVANE_VERSION
  header += Text("安装程序版本：") + CORVANE_VERSION + "\r\n";
#endif
  header += Text("安装程序：") + installer + "（" + sizeText + "）\r\n";
  header += Text("Windows 版本：") + platform::WindowsVersion() + "\r\n";
  header += Text("开始时间：") + TimeText(now, false) + "\r\n";
  header += Text("安装目录：") + installDirectory + "\r\n";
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
}

Text InstallLogPath() { return logPath; }

Text FailureMessage(const InstallFailure& failure) {
  Text message = failure.what + "\r\n\r\n原因：" + failure.reason + "\r\n\r\n安装未完成。";
  if (logPath.empty()) {
    message += "安装日志无法写出。";
  } else {
    message += Text("详细经过记录在安装日志中：\r\n") + logPath;
  }
  return message;
}
