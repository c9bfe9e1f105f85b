// Removing an installation: exactly what it made, and nothing that holds the
// user's data. The installation's record (install/installed_files.h) says
// what that is.
#pragma once

#include "common/text.h"
#include "install/install_report.h"

// What a removal kept and where, for the user.
struct UninstallOutcome {
  Text keptFiles;          // every kept file's full path, CR LF after each
  int keptCount = 0;
  bool leftUntilRestart = false;  // the uninstaller could only be deleted at the next start
};

// A step of a removal: its name in the log, how far the removal has come
// when it starts (0 to 100), and what the reporter hears then.
struct RemovalStep {
  const char* name;
  int percent;
  const char* status;
};

// The steps in their order, and what the reporter hears at the end.
extern const RemovalStep kRemovalSteps[];
extern const int kRemovalStepCount;
extern const char kRemovalDone[];

// Hears of each step of a removal as it starts: how far the removal has come
// (0 to 100) and what it does now, in the product's language ("卸载完成" at
// the end).
using RemovalReporter = void (*)(int percent, const char* text);

// Removes the installation in installDir (ending with "\"), which
// uninstaller (the running program's own file) belongs to, step by step,
// each logged:
//   1. the application's files that are as the installation left them (a
//      changed one, and every file the application made, stays), then its
//      folders that are empty;
//   2. the desktop shortcut, when it still opens our application;
//   3. the shared files and the driver key, by their counts, never one that
//      was there before our first installation (the grid control is
//      unregistered before it goes);
//   4. the record and the uninstaller itself (moved to a new folder only
//      administrators can write, deleted when Windows next starts), and the
//      application's folder and the install directory when they are empty;
//   5. last, the uninstall entry (should it fail, the record and the
//      uninstaller go back, so that the entry still leads to a removal).
// Every step can be run again after a failure or a cut-off and finishes
// what is left: a shared item's release is written to the record before it
// is made, and a rerun makes the same one, never a second.
// The database server stays. reporter (may be null) hears of each step.
// False at the first step that failed, with
// failure->what naming the step and failure->reason why; *outcome says what
// was kept.
bool RunUninstallSequence(const Text& installDir, const Text& uninstaller, RemovalReporter reporter,
                          UninstallOutcome* outcome, InstallFailure* failure);
