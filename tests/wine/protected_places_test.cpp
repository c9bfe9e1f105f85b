// The installation's defences against the real file system and programs:
// a temporary program held for administrators alone while it runs, the
// command interpreter started by its full path with the environment the
// installer built, held folders and where they lead, and an install folder
// reached through a link. The link case needs a link that the test script
// (protected_places_test.sh) makes before the program runs: Wine can make no
// junction itself, but shows a Unix symbolic link to a folder as one.
#include <windows.h>
#include <aclapi.h>

#include <string>

#include "common/text.h"
#include "install/child_environment.h"
#include "install/install_folder.h"
#include "payload/safe_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/process_services.h"
#include "platform/protected_files.h"
#include "platform/system_facts.h"
#include "tests/wine/check.h"

namespace {

// The folder of this test program, where the build put env_probe.exe.
std::string ProgramFolder() {
  char path[2 * MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  std::string text(path, length);
  return text.substr(0, text.find_last_of('\\'));
}

std::string ReadWhole(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string data;
  char piece[65536];
  DWORD got = 0;
  while (ReadFile(file, piece, sizeof(piece), &got, nullptr) && got > 0) data.append(piece, got);
  CloseHandle(file);
  return data;
}

// A file made new for administrators alone, written with data and kept
// read-only, as the installation keeps its temporary programs.
platform::FileHandle HeldCopy(const std::string& path, const std::string& data) {
  platform::FileHandle writer = platform::CreateAdminOnlyFile(path.c_str());
  if (!writer) return nullptr;
  uint32_t written = 0;
  platform::WriteToFile(writer, data.data(), static_cast<uint32_t>(data.size()), &written);
  return written == data.size() ? platform::KeepReadOnly(writer) : nullptr;
}

// The environment the installation gives its programs, with temp as their
// temporary folder.
Text Environment(const Text& temp) {
  return ChildEnvironment({platform::SystemFolder(), platform::WindowsFolder(), temp});
}

// Rights that change a file: writing, appending, deleting, its attributes,
// its descriptor or owner.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                                  FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

// True when an allowing ACE of dacl gives any of rights to one of the
// accounts every user belongs to (Everyone, Users, Authenticated Users,
// Interactive).
bool GrantsToEveryUser(PACL dacl, DWORD rights) {
  static const WELL_KNOWN_SID_TYPE kEveryUser[] = {WinWorldSid, WinBuiltinUsersSid,
                                                  WinAuthenticatedUserSid, WinInteractiveSid};
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return true;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !(ace->Mask & rights)) continue;
    for (WELL_KNOWN_SID_TYPE type : kEveryUser) {
      if (IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), type)) return true;
    }
  }
  return !dacl;
}

// True when dacl allows SYSTEM full control.
bool SystemHasFullControl(PACL dacl) {
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return false;
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), WinLocalSystemSid) &&
        (ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) {
      return true;
    }
  }
  return false;
}

}  // namespace

WINE_TEST(AHeldTemporaryProgramIsForAdministratorsAloneAndRunsWhileNobodyMayChangeIt) {
  Text folder = ScratchFolder("held");
  std::string program = std::string(folder.c_str()) + "\\zj.exe";
  std::string report = std::string(folder.c_str()) + "\\report.txt";
  std::string probe = ReadWhole(ProgramFolder() + "\\wine_env_probe.exe");
  CHECK(probe.size() > 1000);
  platform::FileHandle held = HeldCopy(program, probe);
  CHECK(held != nullptr);
  if (!held) return;

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  CHECK(GetSecurityInfo(static_cast<HANDLE>(held), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS);
  // Administrators and SYSTEM may change it; nobody else may. (Wine keeps a
  // descriptor as Unix permission bits: Administrators come back as the
  // file's owner, and the Users' read and run it does not give back.)
  CHECK(!GrantsToEveryUser(dacl, kChangingRights));
  CHECK(SystemHasFullControl(dacl));
  LocalFree(descriptor);

  // Nobody may write, delete or rename it while it is held ...
  struct Attempt {
    const char* what;
    DWORD access;
  } attempts[] = {{"write", GENERIC_WRITE}, {"append", FILE_APPEND_DATA}, {"delete", DELETE}};
  for (const Attempt& attempt : attempts) {
    HANDLE other = CreateFileA(program.c_str(), attempt.access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    CHECK(other == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_SHARING_VIOLATION);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  CHECK(!DeleteFileA(program.c_str()));
  CHECK(!MoveFileA(program.c_str(), (std::string(folder.c_str()) + "\\moved.exe").c_str()));
  // ... nor make a new file under its name.
  CHECK(platform::CreateAdminOnlyFile(program.c_str()) == nullptr);
  CHECK(GetLastError() == ERROR_FILE_EXISTS);

  // ... while it runs and reads itself.
  Text temp = ScratchFolder("held-temp");
  std::string line = "\"" + program + "\" \"" + report + "\" \"" + program + "\"";
  uint32_t exitCode = 99;
  CHECK(RunProgram(program.c_str(), line.c_str(), platform::kShowHide, folder.c_str(),
                   Environment(temp).c_str(), &exitCode));
  CHECK(exitCode == 0);
  std::string seen = ReadWhole(report);
  CHECK(seen.find("READ " + std::to_string(probe.size()) + "\n") != std::string::npos);
  CHECK(seen.find(std::string("ENV TEMP=") + temp.c_str() + "\n") != std::string::npos);

  // It goes through the handle that held it, never by its name: another
  // handle that does not share delete keeps it, and it stays ...
  HANDLE other = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr);
  CHECK(other != INVALID_HANDLE_VALUE);
  CHECK(!platform::DeleteHeldFile(held));
  CHECK(GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES);
  CloseHandle(other);
  // ... else it is gone.
  held = HeldCopy(std::string(folder.c_str()) + "\\az.cmd", "@exit /b 0\r\n");
  CHECK(held != nullptr);
  CHECK(platform::DeleteHeldFile(held));
  CHECK(GetFileAttributesA((std::string(folder.c_str()) + "\\az.cmd").c_str()) ==
        INVALID_FILE_ATTRIBUTES);
  CHECK(DeleteFileA(program.c_str()));
}

WINE_TEST(TheScriptRunsThroughTheSystemsCmdWithTheMachinesEnvironmentAndNoneOfTheUsers) {
  // Blanks and "&" in the path: only the two pairs of quotes keep it whole.
  Text folder = ScratchFolder("script a&b");
  std::string base = folder.c_str();
  std::string probe = ProgramFolder() + "\\wine_env_probe.exe";
  std::string script = "@echo off\r\nset > \"%~dp0set.txt\"\r\n\"" + probe +
                       "\" \"%~dp0probe.txt\"\r\nexit /b 7\r\n";
  platform::FileHandle held = HeldCopy(base + "\\az.cmd", script);
  CHECK(held != nullptr);
  // A variable of the installer's own environment, as a user's would be, and
  // one of the user's registry environment, which Windows gives the user's
  // programs.
  SetEnvironmentVariableA("windir", "C:\\users\\somebody");
  SetEnvironmentVariableA("CORVANE_USERS_OWN", "1");
  HKEY userEnvironment = nullptr;
  CHECK(RegCreateKeyExA(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &userEnvironment, nullptr) == ERROR_SUCCESS);
  const char kUsersPath[] = "C:\\users\\somebody\\bin";
  RegSetValueExA(userEnvironment, "CORVANE_USERS_REGISTRY", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(kUsersPath), sizeof(kUsersPath));
  RegCloseKey(userEnvironment);
  Text temp = ScratchFolder("script-temp");
  Text cmd = platform::SystemFolder() + "\\cmd.exe";
  Text line = ScriptCommandLine(cmd, Text((base + "\\az.cmd").c_str()));
  uint32_t exitCode = 0;
  CHECK(RunProgram(cmd.c_str(), line.c_str(), platform::kShowHide, base.c_str(),
                   Environment(temp).c_str(), &exitCode));
  CHECK(exitCode == 7);  // the script's last line ran
  std::string set = ReadWhole(base + "\\set.txt");
  std::string seen = ReadWhole(base + "\\probe.txt");
  Text windows = platform::WindowsFolder();
  // What cmd.exe itself had ("set"), and what the program it started got.
  struct Seen {
    const std::string& text;
    std::string prefix;
  } views[] = {{set, ""}, {seen, "ENV "}};
  for (const Seen& view : views) {
    const std::string& text = view.text;
    const std::string& prefix = view.prefix;
    CHECK(text.find(prefix + "windir=" + windows.c_str() + "\r") != std::string::npos ||
          text.find(prefix + "windir=" + windows.c_str() + "\n") != std::string::npos);
    CHECK(text.find(prefix + "NoDefaultCurrentDirectoryInExePath=1") != std::string::npos);
    CHECK(text.find(prefix + "TEMP=" + temp.c_str()) != std::string::npos);
    CHECK(text.find("CORVANE_USERS_OWN") == std::string::npos);
    CHECK(text.find("CORVANE_USERS_REGISTRY") == std::string::npos);
    CHECK(text.find("somebody") == std::string::npos);
  }
  // The machine's own variables, as the system gives them to a process of
  // its own, reach the program; the user's profile folders do not.
  Text machine = platform::MachineEnvironment();
  // Windows sets PROCESSOR_ARCHITECTURE anew for a 32-bit program on a
  // 64-bit system ("x86"): only that it is there is the machine's.
  struct MachineVariable {
    const char* name;
    bool sameValue;
  } machineVariables[] = {{"ProgramFiles", true},           {"CommonProgramFiles", true},
                          {"ProgramData", true},            {"ALLUSERSPROFILE", true},
                          {"PROCESSOR_ARCHITECTURE", false}, {"NUMBER_OF_PROCESSORS", true},
                          {"OS", true},                     {"COMPUTERNAME", true}};
  for (const MachineVariable& variable : machineVariables) {
    std::string prefix = std::string(variable.name) + "=";
    std::string entry;
    for (const char* p = machine.c_str(); p < machine.c_str() + machine.size(); p += strlen(p) + 1) {
      if (SameTextIgnoringCase(std::string(p).substr(0, prefix.size()).c_str(), prefix.c_str())) {
        entry = p;
      }
    }
    CHECK(entry.size() > prefix.size());
    bool seenThere = seen.find("ENV " + (variable.sameValue ? entry + "\n" : prefix)) != std::string::npos;
    if (!seenThere) printf("  %s not seen by the program\n", entry.c_str());
    CHECK(seenThere);
  }
  for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE"}) {
    char value[2 * MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    CHECK(length > 0 && length < sizeof(value));
    CHECK(seen.find(std::string("=") + value + "\n") == std::string::npos);
  }
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_SET_VALUE, &userEnvironment) ==
      ERROR_SUCCESS) {
    RegDeleteValueA(userEnvironment, "CORVANE_USERS_REGISTRY");
    RegCloseKey(userEnvironment);
  }
  CHECK(seen.find("CWD " + base + "\n") != std::string::npos);
  SetEnvironmentVariableA("windir", windows.c_str());
  SetEnvironmentVariableA("CORVANE_USERS_OWN", nullptr);
  platform::CloseFile(held);
}

WINE_TEST(AHeldFolderIsWhereItsPathSaysAndTakesALabel) {
  Text folder = ScratchFolder("labelled");
  platform::FileHandle held = platform::HoldPath(folder.c_str(), true);
  CHECK(held != nullptr);
  if (!held) return;
  CHECK(platform::HeldAttributes(held) & FILE_ATTRIBUTE_DIRECTORY);
  CHECK(!(platform::HeldAttributes(held) & FILE_ATTRIBUTE_REPARSE_POINT));
  CHECK(SameTextIgnoringCase(platform::FinalPath(held).c_str(), folder.c_str()));
  platform::Control control = {false, false};
  CHECK(platform::ReadControl(held, &control));
  platform::Label before = {true, 0, 0, 0};
  CHECK(platform::ReadLabel(held, &before));
  platform::Label high = {true, platform::kIntegrityHigh, platform::kLabelNoWriteUp, 0};
  CHECK(platform::WriteLabel(held, high));
  platform::Label now = {false, 0, 0, 0};
  CHECK(platform::ReadLabel(held, &now));
  // Wine keeps no labels on files; Windows gives back the one written.
  if (now.present) CHECK(now.level == platform::kIntegrityHigh && now.policy == platform::kLabelNoWriteUp);
  CHECK(platform::WriteLabel(held, before));
  platform::CloseFile(held);
}

// The DACL of the open folder held, or null (freed with LocalFree through
// *descriptor).
PACL DaclOf(platform::FileHandle held, PSECURITY_DESCRIPTOR* descriptor) {
  PACL dacl = nullptr;
  *descriptor = nullptr;
  if (GetSecurityInfo(static_cast<HANDLE>(held), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, &dacl, nullptr, descriptor) != ERROR_SUCCESS) {
    return nullptr;
  }
  return dacl;
}

// Whether an allowing ACE for Users gives rights to the folder itself (not
// only to what is made inside), or, with files, to the files made inside.
bool UsersGet(PACL dacl, DWORD rights, bool files) {
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return false;
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
        !IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), WinBuiltinUsersSid)) {
      continue;
    }
    bool applies = files ? (ace->Header.AceFlags & OBJECT_INHERIT_ACE) != 0
                         : !(ace->Header.AceFlags & INHERIT_ONLY_ACE);
    if (applies && (ace->Mask & rights) == rights) return true;
  }
  return false;
}

// Whether dacl has an ACE for Users at all.
bool MentionsUsers(PACL dacl) {
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        IsWellKnownSid(reinterpret_cast<PSID>(&ace->SidStart), WinBuiltinUsersSid)) {
      return true;
    }
  }
  return false;
}

WINE_TEST(FoldersGetTheRightsTheInstallerGivesAndTheirOwnBack) {
  // Rights that would let another user rename, delete or replace the folder,
  // or add a folder or a link to it.
  const DWORD kTakingOver = DELETE | FILE_DELETE_CHILD | FILE_ADD_SUBDIRECTORY | WRITE_DAC | WRITE_OWNER |
                            GENERIC_WRITE | GENERIC_ALL;
  Text made = Text(ScratchFolder("rights")) + "\\admin-only";
  CHECK(platform::MakeFolderWithRights(made.c_str(), platform::FolderRights::kAdminOnly));
  CHECK(!platform::MakeFolderWithRights(made.c_str(), platform::FolderRights::kAdminOnly));
  platform::FileHandle held = platform::HoldPath(made.c_str(), true);
  CHECK(held != nullptr);
  if (!held) return;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = DaclOf(held, &descriptor);
  CHECK(dacl != nullptr);
  CHECK(!GrantsToEveryUser(dacl, kTakingOver | FILE_ADD_FILE));
  CHECK(SystemHasFullControl(dacl));
  // Wine keeps a file's rights as Unix permission bits and gives back only
  // what those say (the owner and SYSTEM); Windows keeps the grants to Users.
  if (MentionsUsers(dacl)) CHECK(UsersGet(dacl, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, false));
  LocalFree(descriptor);
  platform::CloseFile(held);

  // An existing folder, through its held handle: the application's rights,
  // then its own descriptor back.
  Text folder(ScratchFolder("application"));
  held = platform::HoldPath(folder.c_str(), true);
  CHECK(held != nullptr);
  if (!held) return;
  Text before;
  CHECK(platform::ReadFolderDacl(held, &before));
  CHECK(before.c_str()[0] == 'D');
  CHECK(platform::WriteFolderRights(held, platform::FolderRights::kApplication));
  dacl = DaclOf(held, &descriptor);
  CHECK(dacl != nullptr);
  CHECK(!GrantsToEveryUser(dacl, kTakingOver));
  CHECK(SystemHasFullControl(dacl));
  if (MentionsUsers(dacl)) {
    CHECK(UsersGet(dacl, FILE_ADD_FILE | FILE_GENERIC_READ, false));
    CHECK(UsersGet(dacl, FILE_GENERIC_WRITE | DELETE, true));  // the files made inside
  }
  LocalFree(descriptor);
  CHECK(platform::WriteFolderDacl(held, before.c_str()));
  Text after;
  CHECK(platform::ReadFolderDacl(held, &after));
  CHECK_STR_EQ(after.c_str(), before.c_str());
  platform::CloseFile(held);
}

WINE_TEST(AnInstallFolderReachedThroughALinkIsRefusedAndNothingIsWrittenThere) {
  // protected_places_test.sh links C:\wine-link to C:\wine-link-target.
  if (GetFileAttributesA("C:\\wine-link") == INVALID_FILE_ATTRIBUTES) {
    printf("  no link C:\\wine-link: run by protected_places_test.sh to test links\n");
    CHECK(false);
    return;
  }
  CHECK(GetFileAttributesA("C:\\wine-link") & FILE_ATTRIBUTE_REPARSE_POINT);
  struct Row {
    const char* installDir;
  } rows[] = {{"C:\\wine-link\\"}, {"C:\\wine-link\\Corvane\\"}, {"C:\\wine-link\\sub\\Corvane\\"}};
  for (const Row& row : rows) {
    FolderVerdict checked = CheckInstallFolder(row.installDir);
    CHECK(checked.problem == FolderProblem::kLink || checked.problem == FolderProblem::kElsewhere);
    CHECK(SameTextIgnoringCase(checked.level.c_str(), "C:\\wine-link"));
    FolderSet set = NoFolders();
    bool application = false;
    FolderVerdict guarded = GuardInstallFolder(row.installDir, &set, &application);
    ReleaseFolders(&set);
    CHECK(guarded.problem == checked.problem);
    CHECK(!FolderRefusalText(guarded).empty());
  }
  // Nothing was made in the folder the link leads to.
  CHECK(GetFileAttributesA("C:\\wine-link-target\\Corvane") == INVALID_FILE_ATTRIBUTES);
  CHECK(GetFileAttributesA("C:\\wine-link-target\\sub\\Corvane") == INVALID_FILE_ATTRIBUTES);
  // The same folder by its real path is accepted.
  CHECK(CheckInstallFolder("C:\\wine-link-target\\Corvane\\").problem == FolderProblem::kNone);
}
