// The uninstaller's process: its command line, its boxes and its exit code.
#pragma once

// Exit codes besides 0 (removed), 1 (failed) and 2 (wrong command line).
constexpr int kExitUserCancelled = 1602;       // ERROR_INSTALL_USEREXIT: the user said no
constexpr int kExitAnotherInstallRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING

// The progress window's heading above the step under way.
extern const char kRemovalHeading[];

// The whole uninstaller: reads the command line (the arguments after the
// program's name: /S, /LOG=file, /?), takes the installer's mutex, asks
// (unless /S), waits while the application runs (a retry or cancel box;
// with /S it fails), removes the installation in the program's own folder
// and says what it kept. Returns the exit code: 0 removed (or /? answered),
// 1 failed, 2 wrong command line, 1602 cancelled, 1618 another installer or
// uninstaller runs. With /S nothing is ever shown; the log says it all.
int RunUninstaller(const char* arguments);
