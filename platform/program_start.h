// Starting programs in a way that nothing of the signed-in user's settings
// steers: by their full path with an environment the installer made, and
// opening the finished application as the signed-in user instead of with the
// installer's rights.
#pragma once

#include "platform/process.h"

namespace platform {

// CreateProcessA with program as the application name (so that the system
// searches for no program), commandLine as given, environment as the whole
// ANSI environment block ("NAME=value" texts, each ended by a zero byte, and
// one more zero byte at the end), workingDirectory, STARTF_USESHOWWINDOW with
// showState, and of this process's handles only the installer's mutex
// inherited, as StartProcess does. Null when the program could not be started
// (the reason is the last error code).
ProcessHandle StartProgram(const char* program, const char* commandLine, int showState,
                           const char* workingDirectory, const char* environment);

// Who the desktop's shell runs as, against this process.
constexpr int kShellNone = 0;        // no shell window: no shell runs
constexpr int kShellOwnAccount = 1;  // the same account with the same elevation as ours
constexpr int kShellOtherAccount = 2;  // another account, lesser rights, or it cannot be told

// The process of the desktop's shell window (as the shell's windows list it
// for OpenAsDesktopUser, else GetShellWindow), and whether its token
// names our user (TokenUser) with our elevation (TokenElevation): only then
// does something this process opens run with the rights that the shell would
// give it. A shell whose window, process or token cannot be read counts as
// another account's. Needs COM on the calling thread.
int DesktopShellAccount();

// Asks the desktop's shell to open path with its default action in directory,
// shown normally (IShellWindows::FindWindowSW for the desktop, its view's
// IShellDispatch2::ShellExecute): what opens runs as the signed-in user, with
// the shell's rights and not the installer's. False, with the failing
// HRESULT's code as the last error code, when there is no desktop shell to
// ask or it refused. Needs COM on the calling thread.
bool OpenAsDesktopUser(const char* path, const char* directory);

}  // namespace platform
