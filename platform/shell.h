// The Windows shell: special folders, opening files, the user's rights.
#pragma once

#include "common/text.h"

namespace platform {

// CSIDL codes the installer asks for.
constexpr int kFolderDesktop = 0;
constexpr int kFolderCommonPrograms = 23;
constexpr int kFolderCommonDesktop = 25;  // the all-users desktop
constexpr int kFolderWindows = 36;
constexpr int kFolderSystem = 37;
constexpr int kFolderProgramFiles = 38;

// SHGetSpecialFolderLocation + SHGetPathFromIDListA, the item list released
// through the shell's allocator: the folder's path as the shell gives it (no
// trailing "\" except a drive root), or "" when it has no file-system path.
Text SpecialFolderPath(int csidl);

// ShellExecuteA with no owner, the default verb, no parameters, "" as the
// directory and SW_SHOWNORMAL. The result is not reported.
void OpenDocument(const char* path);

// Creates the shell link object in-process (IShellLinkA), sets its path to
// targetPath and its show command to SW_SHOW, and saves it through
// IPersistFile under linkPath (turned into UTF-16) with remember true.
// True when the save succeeded; otherwise the failing HRESULT (its Win32
// code when it carries one) is the thread's last error code.
bool WriteShellLink(const char* linkPath, const char* targetPath);

// Loads the shell link file at linkFile (the whole name, ".lnk" included)
// through IPersistFile and gives the path it opens (IShellLinkA::GetPath,
// the raw path). False when it cannot be loaded or names no path; needs COM
// on the calling thread.
bool ReadShellLinkTarget(const char* linkFile, Text* target);

// IsUserAnAdmin: false where shell32 lacks it.
bool IsUserAdmin();

// The shell's folder browser with prompt as its title: owner the active window
// (when it is one), the whole namespace from the desktop, BIF_EDITBOX alone,
// no callback. The program's top-level windows are disabled while it is open
// and restored, with the foreground and active window, afterwards. Returns the
// chosen folder's path as the shell gives it, or "" when cancelled or when the
// folder has no file-system path.
Text BrowseForFolder(const char* prompt);

}  // namespace platform
