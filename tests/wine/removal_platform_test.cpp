// The Win32 calls that listing and removing an installation need, against
// Wine: registry values and keys, a rename of a file into a folder only
// administrators can write, deletion at the next start, files in use,
// reading a shell link's target, and files and folders opened once, judged
// and deleted through that handle.
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <string.h>

#include "common/text.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/held_files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/wine/check.h"

// Each step depends on the state left by the step before, so the order cannot change: the key
// starts absent, gets a text and a number, is read back, then fails on a type mismatch, a missing
// value, a repeated delete and a parent that still has a subkey.
WINE_TEST(WritesReadsAndRemovesValuesAndKeysOfTheMachinesRegistry) {
  const char* key = "Software\\CorvaneTest\\Entry";
  CHECK(!platform::MachineRegistryKeyExists(key));
  // The non-ASCII text must come back byte for byte, which the comparison a few lines down checks.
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
  // The failed read leaves its reason in the thread's last error, so it is read straight after the
  // call, before another call can replace it.
  CHECK(GetLastError() == ERROR_INVALID_DATATYPE);
  CHECK(!platform::ReadMachineRegistryNumber(key, "Missing", &number));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  CHECK(platform::DeleteMachineRegistryValue(key, "EstimatedSize"));
  // Deleting a value that is already gone is a failure, not a silent success, and it reports
  // ERROR_FILE_NOT_FOUND.
  CHECK(!platform::DeleteMachineRegistryValue(key, "EstimatedSize"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  // A key that holds a key is not deleted; the key itself goes with its values.
  CHECK(!platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(platform::DeleteMachineRegistryKey(key));
  CHECK(!platform::MachineRegistryKeyExists(key));
  // Once its only subkey is gone, the parent is deleted; a further delete of the same key then
  // fails as missing.
  CHECK(platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(!platform::DeleteMachineRegistryKey("Software\\CorvaneTest"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
}

// The descriptor of the key, as SDDL text; "" when it cannot be read.
static Text KeyDescriptor(const char* key) {
  HKEY opened = nullptr;
  // READ_CONTROL is the only access asked for, which is enough to read the descriptor.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, READ_CONTROL, &opened) != ERROR_SUCCESS) return Text();
  // A descriptor larger than these 1024 bytes makes RegGetKeySecurity fail, and the function then
  // returns an empty Text.
  char buffer[1024];
  DWORD size = sizeof buffer;
  LONG result = RegGetKeySecurity(opened, DACL_SECURITY_INFORMATION, buffer, &size);
  // The descriptor in buffer is self-relative, so it is still usable after the key is closed.
  RegCloseKey(opened);
  char* text = nullptr;
  // Only the DACL is converted, so the SDDL text starts with "D:" followed by its flags; the
  // LocalAlloc'd string is copied into a Text before it is freed.
  if (result != ERROR_SUCCESS ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr)) {
    return Text();
  }
  Text sddl(text);
  LocalFree(text);
  return sddl;
}

// There are two passes. On the first, the private write makes the key. On the second, the ordinary
// writer makes it first, and the private write must replace that descriptor. Each pass deletes the
// key first, so neither pass sees the other's result.
WINE_TEST(APrivateKeyIsAdministratorsAndSystemsAloneMadeOrFound) {
  const char key[] = "Software\\CorvanePrivateTest";
  for (int there = 0; there < 2; ++there) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
    if (there) CHECK(platform::WriteMachineRegistryText(key, "Other", "x"));  // Users may read it
    CHECK(platform::WritePrivateMachineRegistryText(key, "Journal", "C:\\x\\journal.txt"));
    Text text;
    CHECK(platform::ReadMachineRegistryText(key, "Journal", &text));
    CHECK(strcmp(text.c_str(), "C:\\x\\journal.txt") == 0);
    Text sddl = KeyDescriptor(key);
    // The descriptor is printed only when it does not start as expected, to show what was found.
    if (strncmp(sddl.c_str(), "D:P", 3) != 0) printf("  the key's descriptor (%s): \"%s\"\n", there ? "found" : "made", sddl.c_str());
    // In SDDL, "P" after "D:" marks the DACL as protected, so no ACE is inherited from the parent
    // key.
    CHECK(strncmp(sddl.c_str(), "D:P", 3) == 0);  // nothing inherited
    // An ACE's SID is its last field before ")", so ";BU)" and ";WD)" match only ACEs for Built-in
    // Users and Everyone.
    CHECK(strstr(sddl.c_str(), ";BU)") == nullptr && strstr(sddl.c_str(), ";WD)") == nullptr);
    // BA and SY are the SDDL names for Administrators and Local System.
    CHECK(strstr(sddl.c_str(), ";BA)") != nullptr && strstr(sddl.c_str(), ";SY)") != nullptr);
  }
  CHECK(platform::DeleteMachineRegistryKey(key));
}

WINE_TEST(MovesAFileIntoAnAdministratorsFolderAndHasItDeletedAtTheNextStart) {
  Text folder = ScratchFolder("private");
  Text mine = folder + "\\管理员";
  CHECK(platform::MakeAdminOnlyFolder(mine.c_str()));
  Text file = folder + "\\卸载.exe";
  // Opening with CREATE_ALWAYS and closing at once leaves an empty file.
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
  // The target already exists, so the move fails with ERROR_ALREADY_EXISTS and other.exe is left
  // as it was.
  CHECK(!platform::MoveWithoutCopy(moved.c_str(), other.c_str()));
  CHECK(GetLastError() == ERROR_ALREADY_EXISTS);
  // Deleted when Windows next starts: noted in the session manager's list.
  CHECK(platform::RemoveAtRestart(moved.c_str()));
  HKEY session = nullptr;
  char pending[4096] = "";
  // The buffer starts zeroed and two bytes are held back, so the list read always ends in two NULs
  // and the scan below stops inside the buffer.
  DWORD size = sizeof pending - 2;
  CHECK(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &session) == ERROR_SUCCESS);
  // A value larger than the buffer makes the query fail, and this check with it.
  CHECK(RegQueryValueExA(session, "PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(pending), &size) == ERROR_SUCCESS);
  RegCloseKey(session);
  // Pairs of names, an empty second name for a deletion.
  bool listed = false;
  // The value is a multi-string: each entry is skipped by its length plus its NUL. A match on the
  // name's tail allows for any prefix stored before the path.
  for (const char* p = pending; p < pending + size; p += strlen(p) + 1) {
    if (strstr(p, "管理员\\卸载.exe")) listed = true;
  }
  CHECK(listed);
}

WINE_TEST(AFileHeldOpenOrRunIsInUseAndOneNobodyHoldsIsNot) {
  Text folder = ScratchFolder("inuse");
  Text file = folder + "\\DATA.FDB";
  // The file is still held by this process's own handle, and that alone counts as in use.
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  Text programs;
  CHECK(platform::FileInUse(file.c_str(), &programs));
  CloseHandle(handle);
  CHECK(!platform::FileInUse(file.c_str(), &programs));
  // When the file is not in use, programs comes back empty.
  CHECK(programs.empty());
  // A file that does not exist is reported as not in use.
  CHECK(!platform::FileInUse((folder + "\\missing.exe").c_str(), &programs));
  // A running program's own file: what the installer and the uninstaller
  // find when the application runs.
  CHECK(platform::FileInUse(platform::ModulePath().c_str(), &programs));
  // The name is only printed, because it depends on how the test program was started.
  printf("  the running program is named: \"%s\"\n", programs.c_str());
}

WINE_TEST(ReadsTheTargetOfAShellLinkBackUnderItsGbkName) {
  // COM is started before the shell link calls and stopped at the end of the test.
  platform::InitializeCom();
  Text folder = ScratchFolder("linkread");
  Text target = folder + "\\Corvane房产中介系统.exe";
  HANDLE handle = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(handle);
  Text link = folder + "\\Corvane房产中介系统";
  // The link is named without an extension; the file it makes carries ".lnk", the name read on the
  // next line.
  CHECK(platform::WriteShellLink(link.c_str(), target.c_str()));
  Text read;
  CHECK(platform::ReadShellLinkTarget((link + ".lnk").c_str(), &read));
  CHECK_STR_EQ(read.c_str(), target.c_str());
  // A file that is not a link gives false.
  CHECK(!platform::ReadShellLinkTarget(target.c_str(), &read));  // no link at all
  CHECK(!platform::ReadShellLinkTarget((folder + "\\missing.lnk").c_str(), &read));
  platform::UninitializeCom();
}

namespace {

// Makes a file holding data at path; false when it cannot.
bool MakeFile(const Text& path, const char* data) {
  // CREATE_ALWAYS empties any file already at path, and no sharing is granted while it is written.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The result reports whether the WriteFile call succeeded.
  bool ok = WriteFile(handle, data, static_cast<DWORD>(strlen(data)), &written, nullptr) != 0;
  CloseHandle(handle);
  return ok;
}

// Any failure of GetFileAttributesA counts as absent, whatever its reason.
bool There(const Text& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

WINE_TEST(AFileOpenedToRemoveIsJudgedAndDeletedThroughThatHandle) {
  Text folder = ScratchFolder("remove");
  Text file = folder + "\\说明.txt";
  CHECK(MakeFile(file, "read me"));
  platform::FileHandle handle = platform::OpenToRemove(file.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  platform::HeldFacts facts = {0, 0, 0};
  CHECK(platform::ReadHeldFacts(handle, &facts));
  CHECK(facts.links == 1);
  // 7 is the length of "read me".
  CHECK(facts.size == 7);
  CHECK(!(facts.attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint)));
  Text final = platform::FinalPath(handle);
  CHECK_STR_EQ(final.c_str(), file.c_str());
  // While it is open, nobody else may write to it.
  HANDLE writer = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(writer == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  char bytes[16] = "";
  uint32_t got = 0;
  CHECK(platform::ReadFromFile(handle, bytes, sizeof bytes, &got) && got == 7);
  CHECK(platform::DeleteByHandle(handle));
  CHECK(!There(file));
  // Once the file is deleted, opening it again yields null with ERROR_FILE_NOT_FOUND.
  CHECK(platform::OpenToRemove(file.c_str()) == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND);
}

WINE_TEST(AReadOnlyFileGoesOnlyOnceItsAttributeWasTakenThroughTheHandle) {
  Text file = Text(ScratchFolder("readonly")) + "\\Config.ini";
  CHECK(MakeFile(file, "[x]"));
  CHECK(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  platform::FileHandle handle = platform::OpenToRemove(file.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  // The read-only attribute blocks the delete through the handle, and the file stays.
  CHECK(!platform::DeleteByHandle(handle));
  CHECK(There(file));
  handle = platform::OpenToRemove(file.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  // Clearing the attribute through the handle, not by name, acts on the same file that will then
  // be deleted.
  CHECK(platform::SetHeldAttributes(handle, platform::kAttributeNormal));
  CHECK(platform::DeleteByHandle(handle));
  CHECK(!There(file));
}

WINE_TEST(AFileWithASecondNameShowsBothNames) {
  Text folder = ScratchFolder("hardlink");
  Text file = folder + "\\a.dll", second = folder + "\\b.dll";
  CHECK(MakeFile(file, "MZ"));
  CHECK(CreateHardLinkA(second.c_str(), file.c_str(), nullptr));
  platform::FileHandle handle = platform::OpenToRemove(second.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  platform::HeldFacts facts = {0, 0, 0};
  CHECK(platform::ReadHeldFacts(handle, &facts));
  // Opened by its second name, the file reports both names as two links.
  CHECK(facts.links == 2);
  platform::CloseFile(handle);
}

WINE_TEST(AFolderGoesByItsHandleOnlyWhenEmpty) {
  Text folder = Text(ScratchFolder("folders")) + "\\备份";
  CHECK(CreateDirectoryA(folder.c_str(), nullptr));
  Text file = folder + "\\DATA.fbk";
  CHECK(MakeFile(file, "backup"));
  platform::FileHandle handle = platform::OpenToRemove(folder.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  platform::HeldFacts facts = {0, 0, 0};
  CHECK(platform::ReadHeldFacts(handle, &facts) && (facts.attributes & platform::kAttributeDirectory));
  Text final = platform::FinalPath(handle);
  CHECK_STR_EQ(final.c_str(), folder.c_str());
  // The folder still holds DATA.fbk, so the delete fails and the file is kept.
  CHECK(!platform::DeleteByHandle(handle));
  CHECK(There(file));
  CHECK(DeleteFileA(file.c_str()));
  // A fresh handle is opened after emptying the folder, and deleting through it succeeds.
  handle = platform::OpenToRemove(folder.c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  CHECK(platform::DeleteByHandle(handle));
  CHECK(!There(folder));
}

WINE_TEST(AShellLinksTargetIsReadFromItsBytes) {
  platform::InitializeCom();
  Text folder = ScratchFolder("linkbytes");
  Text target = folder + "\\Corvane房产中介系统.exe";
  CHECK(MakeFile(target, "MZ"));
  Text link = folder + "\\Corvane房产中介系统";
  CHECK(platform::WriteShellLink(link.c_str(), target.c_str()));
  platform::FileHandle handle = platform::OpenToRemove((link + ".lnk").c_str());
  CHECK(handle != nullptr);
  if (!handle) return;
  platform::HeldFacts facts = {0, 0, 0};
  CHECK(platform::ReadHeldFacts(handle, &facts));
  char bytes[8192];
  uint32_t got = 0;
  // The size must be below the buffer so that one read returns the whole link; got must then equal
  // the size.
  CHECK(facts.size < sizeof bytes && platform::ReadFromFile(handle, bytes, sizeof bytes, &got) && got == facts.size);
  platform::CloseFile(handle);
  Text read;
  // The target is parsed from the link's bytes alone, without opening the link by name.
  CHECK(platform::ShellLinkTargetOf(Text(bytes, got), &read));
  CHECK_STR_EQ(read.c_str(), target.c_str());
  // Bytes that do not form a shell link give false.
  CHECK(!platform::ShellLinkTargetOf(Text("MZ not a link"), &read));
  platform::UninitializeCom();
}

WINE_TEST(AWatchedProcessThatRunsHasNotEnded) {
  platform::WatchedProcess self = platform::WatchProcess(platform::CurrentProcessId());
  CHECK(self != nullptr);
  // The test process is still running, so waiting for it to end returns false.
  if (self) CHECK(!platform::AwaitWatchedEnd(self, 10));
  // WatchProcess gives null for this id, as the test expects no process to run under it.
  CHECK(platform::WatchProcess(0xFFFFFFF0u) == nullptr);
}
