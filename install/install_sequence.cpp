#include "install/install_sequence.h"

#include <stdint.h>

#include "app/process_services.h"
#include "app/wizard_state.h"
#include "common/text.h"
#include "install/grid_control.h"
#include "install/services.h"
#include "location/directory_tree.h"
#include "location/folders.h"
#include "payload/archive.h"
#include "payload/payload_store.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "ui/window_layer.h"

namespace {

const char kServerService[] = "FirebirdServerDefaultInstance";
const char kGuardianService[] = "FirebirdGuardianDefaultInstance";
const char kShortcutName[] = "Corvane房产中介系统";
const char kShortcutTarget[] = "Corvane房产中介系统\\Corvane房产中介系统.exe";
const char kServerStartMenuFolder[] = "Firebird 2.1 (Win32)";

void SetBarWidth(int width) { SetControlProperty(kProgressBar, ControlProperty::Width, width); }

// A program's path in quotes, so that the system takes the whole path as the
// program: unquoted, a path with blanks ("C:\Program Files\...") would first
// be tried cut at each blank, running C:\Program.exe if somebody put one there.
Text Quoted(const Text& path) { return Text("\"") + path + "\""; }

}  // namespace

void RunInstallSequence() {
  platform::InitializeCom();
  EnsureDirectoryTree(installDir.c_str());

  // Both queries, always, the server's first.
  bool serverRunning = IsServiceRunning(kServerService);
  bool guardianRunning = IsServiceRunning(kGuardianService);
  if (serverRunning && guardianRunning) {
    SetBarWidth(70);
  } else {
    StopService(kServerService);
    StopService(kGuardianService);
    Text setup = installDir + "zj.exe";
    WritePayload(setup.c_str(), PayloadServerSetup);
    SetBarWidth(35);
    LaunchProcess((Quoted(setup) + " /silent").c_str(), platform::kShowNormal);
    SetBarWidth(70);
    platform::RemoveFile(setup.c_str());
  }

  Text driver = installDir + "OdbcFb.dll";
  Text script = installDir + "az.cmd";
  WritePayload(driver.c_str(), PayloadOdbcDriver);
  WritePayload(script.c_str(), PayloadOdbcScript);
  platform::CopyFileReplacing(
      driver.c_str(), (GetSpecialFolder(platform::kFolderSystem) + "OdbcFb.dll").c_str());
  SetBarWidth(105);
  // The system runs a ".cmd" through its command interpreter. The script's
  // first line copies "odbcFB.dll" of its current directory into the system
  // folder: run in the install directory it finds the driver just written
  // there, never a file that lies beside the installer in a download folder.
  LaunchProcess(Quoted(script).c_str(), platform::kShowNormal, installDir.c_str());
  SetBarWidth(140);
  platform::RemoveFile(driver.c_str());
  platform::RemoveFile(script.c_str());

  Text archive = installDir + "zwj.zip";
  WritePayload(archive.c_str(), PayloadAppArchive);
  SetBarWidth(175);
  ExtractArchive(archive.c_str(), installDir.c_str());
  SetBarWidth(210);
  platform::RemoveFile(archive.c_str());

  platform::WriteShellLink((GetSpecialFolder(platform::kFolderDesktop) + kShortcutName).c_str(),
                           (installDir + kShortcutTarget).c_str());
  RemoveFolderTree(
      (GetSpecialFolder(platform::kFolderCommonPrograms) + kServerStartMenuFolder).c_str());
  RegisterGridControl();  // ends the program when the control's file cannot be written

  SetBarWidth(250);
  SetControlProperty(kFinishButton, ControlProperty::Visible, 1);
  platform::UninitializeCom();
}

void StartInstallWorker() {
  // Set first: from here on the worker may read installDir until the end.
  installWorkerStarted = true;
  platform::StartThread(RunInstallSequence);
}

// --- Removing a folder tree ----------------------------------------------------

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the last character of text (by character) is a separator.
bool EndsWithSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = NextChar(p)) last = p;
  return last && IsSeparator(*last);
}

// True for a path that a recursive delete must not touch: the empty path, a
// path relative to a current directory ("name", "\name", "C:name"), a root
// (a drive "C:\" or a share "\\server\share"), and a path with a level made
// only of dots and blanks ("." and ".." among them), which Windows would
// shorten to another folder.
bool IsRefusedPath(const char* path) {
  const char* p = path;
  int levelsNeeded = 0;  // levels below the root that the path must name
  if (IsAsciiLetter(p[0]) && p[1] == ':' && IsSeparator(p[2])) {
    p += 3;
    levelsNeeded = 1;
  } else if (IsSeparator(p[0]) && IsSeparator(p[1])) {
    p += 2;
    levelsNeeded = 3;  // server, share and a folder on it
  } else {
    return true;
  }
  int levels = 0;
  while (*p) {
    bool onlyDotsAndBlanks = true;
    const char* start = p;
    for (; *p && !IsSeparator(*p); p = NextChar(p)) {
      if (*p != '.' && *p != ' ') onlyDotsAndBlanks = false;
    }
    if (p != start) {
      if (onlyDotsAndBlanks) return true;
      ++levels;
    }
    if (*p) ++p;  // the separator
  }
  return levels < levelsNeeded;
}

void EmptyFolder(const Text& folder);

// Removes one entry of a folder being emptied; context is that folder's path.
void RemoveEntry(const char* name, uint32_t attributes, void* context) {
  const Text& folder = *static_cast<const Text*>(context);
  Text entry = folder;
  if (!EndsWithSeparator(folder.c_str())) entry += "\\";
  entry += name;
  if (attributes & platform::kAttributeDirectory) {
    // A link to a folder is removed as it is; the folder it leads to stays.
    if (!(attributes & platform::kAttributeReparsePoint)) EmptyFolder(entry);
    platform::RemoveEmptyDirectory(entry.c_str());
  } else {
    platform::RemoveFile(entry.c_str());
  }
}

// Deletes everything inside folder, subfolders depth first.
void EmptyFolder(const Text& folder) {
  platform::ListFolder(folder.c_str(), RemoveEntry, const_cast<Text*>(&folder));
}

}  // namespace

bool RemoveFolderTree(const char* path) {
  while (*path == ' ') ++path;
  if (IsRefusedPath(path)) return false;
  uint32_t attributes = platform::GetAttributes(path);
  if (attributes == platform::kInvalidAttributes || !(attributes & platform::kAttributeDirectory)) {
    return false;
  }
  if (!(attributes & platform::kAttributeReparsePoint)) EmptyFolder(Text(path));
  return platform::RemoveEmptyDirectory(path);
}
