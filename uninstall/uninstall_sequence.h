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
  Text warnings;           // what did not go as it should but stopped nothing
                           // (a control regsvr32 /u would not unregister), CR LF after each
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

// Removes the installation in installDir (ending with "\") step by step,
// each logged; every file and folder is opened once without following a
// link at its name, below levels that are held and checked, judged through
// that handle and deleted by it, so that nothing outside what we installed
// is ever written or deleted:
//   1. the application's files that are as the installation left them (a
//      changed one, one that is a link or has a second name, one below a
//      level that is a link or leads elsewhere, and every file the
//      application made, stays), then its folders that are empty;
//   2. the desktop shortcut, when it still opens our application;
//   3. the shared files and the driver key, by their counts, never one that
//      was there before our first installation (the grid control is
//      unregistered before it goes);
//   4. the uninstall entry, once nothing but the record and the uninstaller
//      is left (should it fail, both stay, and the entry still leads to a
//      removal);
//   5. the record.
// The uninstaller itself stays for RemoveLeftUninstaller. Every step can be
// run again after a failure or a cut-off and finishes what is left: a
// shared item's release is written to the record before it is made, and a
// rerun makes the same one, never a second; with the record and the entry
// both gone, only the uninstaller was left, and nothing more is done.
// The database server stays. reporter (may be null) hears of each step.
// False at the first step that failed, with failure->what naming the step
// and failure->reason why; *outcome says what was kept.
// tempFolder: a folder only administrators can change that the programs
// the removal starts may use as theirs ("": one is made when needed).
bool RunUninstallSequence(const Text& installDir, const Text& tempFolder, RemovalReporter reporter,
                          UninstallOutcome* outcome, InstallFailure* failure);

// After the removal and once the uninstaller in installDir no longer runs:
// deletes it by its handle when it holds bytes (the program this copy was
// made from), then its folder and the install directory when they are
// empty, each opened once and checked. Logged; what stays is named.
void RemoveLeftUninstaller(const Text& installDir, const Text& bytes);

// The whole file at path, read through one handle that was opened without
// following a link at its name, below held and checked levels, and refused
// when it is a link, a folder, has a second name or lies elsewhere than its
// path says. False, with *why, when it cannot be read so.
bool ReadCheckedFile(const Text& path, Text* data, Text* why);
