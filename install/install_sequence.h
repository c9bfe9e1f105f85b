// The installation worker: the one thread that makes every change the
// installation makes to the machine.
#pragma once

#include "common/text.h"
#include "install/install_report.h"

// Who hears of an installation's progress: the wizard moves its bar and
// shows what is being done, a silent run shows nothing (a null function is
// not called).
struct InstallReporter {
  void (*progress)(int barWidth);  // a stage is done: the bar's new width, up to 250
  void (*status)(const char* text);  // the step that starts now, "安装完成" at the end
};

// Every text the status hears, in the order of the steps.
extern const char* const kInstallStatusTexts[];
extern const int kInstallStatusTextCount;

// One installation: where, how its programs are shown, who hears of it.
struct InstallRequest {
  const Text* installDir;  // the install directory ending with "\"; outlives the run
  Text stagingFolder;      // the installer's folder, where the grid control is staged
  const char* logPath;     // the log's place; null for the user's temporary folder
  int showState;           // how the server's setup and the driver script are shown
  InstallReporter reporter;
};

// Installs, in a fixed order: the database server (unless both its services
// run), the ODBC driver and its registration script, the application archive,
// the desktop shortcut, the removal of the server's start-menu folder, the
// grid control, and last the uninstaller, its record of what was installed
// and the entry in Windows' list of programs; the reporter hears of each
// step and stage, the last one 250. Every step
// is checked and logged (the log is opened unless it is already), and every
// change is written to the installation's journal before it is made. True
// when everything was installed (the journal is then let go); else false at
// the first step that failed or after a cancel, with *failure saying what
// and why and what the undoing of every change made (failure->outcome).
// Runs once per process, on the calling thread.
bool RunInstallSequence(const InstallRequest& request, InstallFailure* failure);

// With true, asks RunInstallSequence, running on another thread, to stop at
// its next step (or file) and undo what it did: the wizard was closed. False
// takes the request back (a new wizard's start). Any thread.
void SetInstallCancelled(bool cancelled);

// For a wizard closed while RunInstallSequence runs on another thread: logs
// the step the installation had reached and the temporary files it left.
void ReportStoppedInstallation();
