// The Windows shell: special folders, opening files, the user's rights.
#pragma once

#include "common/text.h"

namespace platform {

// CSIDL codes the installer asks for.
constexpr int kFolderDesktop = 0;
constexpr int kFolderCommonPrograms = 23;
constexpr int kFolderSystem = 37;
constexpr int kFolderProgramFiles = 38;

// SHGetSpecialFolderLocation + SHGetPathFromIDListA, the item list released
// through the shell's allocator: the folder's path as the shell gives it (no
// trailing "\" except a drive root), or "" when it has no file-system path.
Text SpecialFolderPath(int csidl);

// ShellExecuteA with no owner, the default verb, no parameters, "" as the
// directory and SW_SHOWNORMAL. The result is not reported.
void OpenDocument(const char* path);

}  // namespace platform

namespace platform {

// Creates the shell link object in-process (IShellLinkA), sets its path to
// targetPath and its show command to SW_SHOW, and saves it through
// IPersistFile under linkPath (turned into UTF-16) with remember true.
// True when the save succeeded.
bool WriteShellLink(const char* linkPath, const char* targetPath);

}  // namespace platform
