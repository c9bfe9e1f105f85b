// What the installation tells the user and support: the install log of this
// run, and the failure that stopped the installation.
#pragma once

#include <stdint.h>

#include "common/text.h"

// Why the installation stopped: what failed, in the user's words, and why.
struct InstallFailure {
  Text what;    // a sentence: "无法写出数据库服务器的安装程序 zj.exe。"
  Text reason;  // the system's message for an error code, or a program's exit code
  Text outcome; // what became of the machine afterwards (what was undone); "" when nothing was
  bool cancelled = false;  // the user closed the wizard: no failure of the installation's own
  bool undone = true;      // what the installation changed was all undone (false: the journal stays)
};

// Stores what and reason in *failure; false, so that a step can return it.
bool Failed(InstallFailure* failure, const char* what, const Text& reason);

// The reason for a Windows error code: "错误 5：拒绝访问。", with the
// system's own message when it has one; a COM code (high bit set) in
// hexadecimal, "错误 0x8001010E".
Text ErrorReason(uint32_t code);

// Opens this run's log and writes its header (installer, its size and
// version, Windows version, start time, installDirectory). The log goes to
// path (a new file, or added to an earlier log of ours there; never through a
// link, never into another file), else to the user's temporary folder under a
// name made of the date and time, never over an earlier log; a header line
// then says why path was not taken. Others may read the log while it is
// written. False when no log could be made: then every later LogLine does
// nothing. True at once when a log is open.
bool OpenInstallLog(const char* path, const char* installDirectory);

// What a log is of: its file name's start in the temporary folder, its first
// line (by which a log of ours is told from other files, CR LF included) and
// how its header names the program and the folder it works on.
struct LogKind {
  const char* filePrefix;    // "CorvaneSetup-"
  const char* title;         // "Corvane房产中介系统 安装日志\r\n"
  const char* programLabel;  // "安装程序"
  const char* folderLabel;   // "安装目录"
};

// The installer's log and the uninstaller's.
extern const LogKind kInstallLogKind;
extern const LogKind kUninstallLogKind;

// Makes the logs that OpenInstallLog opens from now on logs of kind; the
// installer's log is the kind until then.
void SetLogKind(const LogKind& kind);

// Appends one line to the log: the time since the log was opened, then line.
// Never fails the caller; safe from any thread.
void LogLine(const Text& line);

// Appends what, then "成功" when ok, else the reason for errorCode.
void LogResult(const Text& what, bool ok, uint32_t errorCode);

// Closes the log; the next OpenInstallLog starts a new one.
void CloseInstallLog();

// A log of its own that holds line alone, at path (null: the default place),
// for a run that ends before it does anything else.
void LogAlone(const char* path, const Text& line);

// Names the step the installation starts now, in the log and for a line
// that LogStoppedInstallation writes.
void SetInstallStep(const char* step);

// Writes that the installer was closed during the installation: the step it
// had reached and the temporary files it left (leftFiles, "" for none).
void LogStoppedInstallation(const Text& leftFiles);

// The log's full path, or "" when there is none.
Text InstallLogPath();

// A program the installation started: whether it started, and how it ended.
struct ProgramRun {
  bool started;
  uint32_t exitCode;
  uint32_t error;  // why it could not start
};

// Starts commandLine shown as showState in workingDirectory (null: the
// current directory), waits for its end, and logs the command line, the
// working folder, the exit code and the time it took, or why it could not
// start.
ProgramRun RunLoggedProgram(const Text& commandLine, int showState, const char* workingDirectory);

// The text of the box that tells the user that the installation failed:
// what failed, why, that the installation is not complete, and the log (or
// that the log is incomplete, with the error of its first failed write).
Text FailureMessage(const InstallFailure& failure);
