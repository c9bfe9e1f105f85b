// The Win32 calls that listing and removing an installation need, against
// Wine: registry values and keys, a rename of a file into a folder only
// administrators can write, deletion at the next start, files in use, and
// reading a shell link's target.
#include <windows.h>

#include "common/text.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/wine/check.h"

WINE_TEST(WritesReadsAndRemovesValuesAndKeysOfTheMachinesRegistry) {
  const char* key = "Software\\CorvaneTest\\Entry";
  CHECK(!platform::MachineRegistryKeyExists(key));
  CHECK(platform::WriteMachineRegistryText(key, "DisplayName", "Corvane房产中介系统"));
  CHECK(platform::WriteMachineRegistryNumber(key, "EstimatedSize", 4096));
  CHECK(platform::MachineRegistryKeyExists(key));
  Text text;
  CHECK(platform::ReadMachineRegistryText(key, "DisplayName", &text));
  CHECK_STR_EQ(text.c_str(), "Corvane房产中介系统");
  uint32_t number = 0;
  CHECK(platform::ReadMachineRegistryNumber(key, "EstimatedSize", &number));
  CHECK(number == 4096);
  // A text is no number, whatever its length.
  CHECK(!platform::ReadMachineRegistryNumber(key, "DisplayName", &number));
  CHECK(GetLastError() == ERROR_INVALID_DATATYPE);
  CHECK(!platform::ReadMachineRegistryNumber(key, "Missing", &number));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  CHECK(platform::DeleteMachineRegistryValue(key, "EstimatedSize"));
  CHECK(!platform::DeleteMachineRegistryValue(key, "EstimatedSize"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  // A key that holds a key is not deleted; the key itself goes with its values.
  CHECK(!platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(platform::DeleteMachineRegistryKey(key));
  CHECK(!platform::MachineRegistryKeyExists(key));
  CHECK(platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(!platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
}

WINE_TEST(MovesAFileIntoAnAdministratorsFolderAndHasItDeletedAtTheNextStart) {
  Text folder = ScratchFolder("private");
  Text mine = folder + "\\管理员";
  CHECK(platform::MakeAdminOnlyFolder(mine.c_str()));
  Text file = folder + "\\卸载.exe";
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(handle);
  Text moved = mine + "\\卸载.exe";
  CHECK(platform::MoveWithoutCopy(file.c_str(), moved.c_str()));
  CHECK(GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES);
  CHECK(GetFileAttributesA(moved.c_str()) != INVALID_FILE_ATTRIBUTES);
  // Nothing is replaced.
  Text other = folder + "\\other.exe";
  handle = CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(handle);
  CHECK(!platform::MoveWithoutCopy(moved.c_str(), other.c_str()));
  CHECK(GetLastError() == ERROR_ALREADY_EXISTS);
  // Deleted when Windows next starts: noted in the session manager's list.
  CHECK(platform::RemoveAtRestart(moved.c_str()));
  HKEY session = nullptr;
  char pending[4096] = "";
  DWORD size = sizeof pending - 2;
  CHECK(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &session) == ERROR_SUCCESS);
  CHECK(RegQueryValueExA(session, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(pending), &size) == ERROR_SUCCESS);
  RegCloseKey(session);
  // Pairs of names, an empty second name for a deletion.
  bool listed = false;
  for (const char* p = pending; p < pending + size; p += strlen(p) + 1) {
    if (strstr(p, "管理员\\卸载.exe")) listed = true;
  }
  CHECK(listed);
}

WINE_TEST(AFileHeldOpenOrRunIsInUseAndOneNobodyHoldsIsNot) {
  Text folder = ScratchFolder("inuse");
  Text file = folder + "\\DATA.FDB";
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  Text programs;
  CHECK(platform::FileInUse(file.c_str(), &programs));
  CloseHandle(handle);
  CHECK(!platform::FileInUse(file.c_str(), &programs));
  CHECK(programs.empty());
  CHECK(!platform::FileInUse((folder + "\\missing.exe").c_str(), &programs));
  // A running program's own file: what the installer and the uninstaller
  // find when the application runs.
  CHECK(platform::FileInUse(platform::ModulePath().c_str(), &programs));
  printf("  the running program is named: \"%s\"\n", programs.c_str());
}

WINE_TEST(ReadsTheTargetOfAShellLinkBackUnderItsGbkName) {
  platform::InitializeCom();
  Text folder = ScratchFolder("linkread");
  Text target = folder + "\\Corvane房产中介系统.exe";
  HANDLE handle = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(handle);
  Text link = folder + "\\Corvane房产中介系统";
  CHECK(platform::WriteShellLink(link.c_str(), target.c_str()));
  Text read;
  CHECK(platform::ReadShellLinkTarget((link + ".lnk").c_str(), &read));
  CHECK_STR_EQ(read.c_str(), target.c_str());
  CHECK(!platform::ReadShellLinkTarget(target.c_str(), &read));  // no link at all
  CHECK(!platform::ReadShellLinkTarget((folder + "\\missing.lnk").c_str(), &read));
  platform::UninitializeCom();
}
