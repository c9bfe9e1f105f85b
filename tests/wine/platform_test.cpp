// The Win32 layer's COM, shell link and service calls against Wine.
#include <windows.h>

#include "common/text.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "tests/wine/check.h"

WINE_TEST(CreatesRunsAndReleasesAnObjectOfARegisteredClass) {
  platform::InitializeCom();
  platform::ClassId id;
  // A braced class-id text parses into id.
  CHECK(platform::ClassIdFromText("{00021401-0000-0000-C000-000000000046}", &id));
  int32_t result = -1;
  // result takes the creation status; 0 is success.
  platform::ComObject object = platform::CreateComObject(id, platform::kContextAll, &result);
  CHECK(object != nullptr);
  CHECK(result == 0);
  if (object) {
    CHECK(platform::RunComObject(object));
    platform::ReleaseComObject(object);
  }
  // Malformed braces and a ProgID are both refused: only the braced class-id form parses.
  CHECK(!platform::ClassIdFromText("{not a class id}", &id));
  CHECK(!platform::ClassIdFromText("Corvane.NoSuchProgId", &id));
  // This text parses, but creating an object from it fails, and result carries a nonzero status.
  CHECK(platform::ClassIdFromText("{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}", &id));
  CHECK(platform::CreateComObject(id, platform::kContextAll, &result) == nullptr);
  CHECK(result != 0);
  platform::UninitializeCom();
}

WINE_TEST(SavesAShellLinkUnderAGbkName) {
  platform::InitializeCom();
  Text folder = ScratchFolder("link");
  Text target = folder + "\\誠信.exe";
  // The empty target file exists, so the link points at a real file.
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  Text link = folder + "\\Corvane房产中介系统";
  CHECK(platform::WriteShellLink(link.c_str(), target.c_str()));
  // The link is saved as the given name plus ".lnk".
  CHECK(GetFileAttributesA((link + ".lnk").c_str()) != INVALID_FILE_ATTRIBUTES);
  // The last error is cleared first, so a nonzero value afterwards comes from the failed save.
  SetLastError(0);
  CHECK(!platform::WriteShellLink((folder + "\\missing\\x").c_str(), target.c_str()));
  CHECK(GetLastError() != 0);  // the reason, for the log and the failure box
  platform::UninitializeCom();
}

WINE_TEST(QueriesAndRefusesServicesLikeTheServiceControlManager) {
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerCreateService);
  CHECK(manager != nullptr);
  // Wine runs its Plug and Play service in every prefix.
  platform::ServiceHandle service =
      platform::OpenServiceByName(manager, "PlugPlay", platform::kServiceAllAccess);
  CHECK(service != nullptr);
  uint32_t state = 0;
  CHECK(platform::QueryServiceState(service, &state));
  CHECK(state == platform::kServiceRunning);
  platform::CloseService(service);
  // A service the prefix does not have cannot be opened.
  CHECK(platform::OpenServiceByName(manager, "FirebirdServerDefaultInstance",
                                    platform::kServiceAllAccess) == nullptr);
  // state is preset, so a failed query is seen to leave it untouched.
  state = 99;
  CHECK(!platform::QueryServiceState(nullptr, &state));
  CHECK(state == 99);
  CHECK(!platform::SendStopControl(nullptr));
  platform::CloseService(manager);
}

WINE_TEST(ReadsAStringValueOfTheMachinesRegistryAndSaysWhyNot) {
  HKEY key = nullptr;
  // "/" is an ordinary character in a registry key name, so Test/Key is one key below Test.
  CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Test/Key", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS);
  const char path[] = "C:\\windows\\system32\\odbcFb.dll";
  // sizeof(path) includes the terminating null, as REG_SZ data should.
  RegSetValueExA(key, "Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path));
  DWORD one = 1;
  // A DWORD value, so reading it as text gives the type-mismatch error.
  RegSetValueExA(key, "UsageCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);

  Text data;
  CHECK(platform::ReadMachineRegistryText("SOFTWARE\\Corvane\\Test/Key", "Driver", &data));
  CHECK_STR_EQ(data.c_str(), path);
  struct Row {
    const char* key;
    const char* value;
    uint32_t error;
  } rows[] = {
      {"SOFTWARE\\Corvane\\Test/Key", "Setup", ERROR_FILE_NOT_FOUND},
      {"SOFTWARE\\Corvane\\Test/Key", "UsageCount", ERROR_INVALID_DATATYPE},
      {"SOFTWARE\\Corvane\\NoSuchKey", "Driver", ERROR_FILE_NOT_FOUND},
  };
  for (const Row& row : rows) {
    // Each failure must leave its own reason as the last error: a missing value or key gives
    // ERROR_FILE_NOT_FOUND, the wrong type gives ERROR_INVALID_DATATYPE.
    SetLastError(0);
    CHECK(!platform::ReadMachineRegistryText(row.key, row.value, &data));
    CHECK(GetLastError() == row.error);
  }
}

WINE_TEST(TheLogsClockAndPlacesComeFromTheSystem) {
  Text temp = platform::TempFolder();
  // The temp folder comes with a trailing "\", so names can be appended directly.
  CHECK(!temp.empty() && temp.c_str()[temp.size() - 1] == '\\');
  CHECK(GetFileAttributesA(temp.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  Text version = platform::WindowsVersion();
  CHECK(version.size() >= 5 && strchr(version.c_str(), '.') != nullptr);
  uint32_t before = platform::Milliseconds();
  platform::Pause(50);
  // Unsigned subtraction keeps the difference right across a wrap of the 32-bit counter; 40 allows
  // 10 ms of timer slack.
  CHECK(platform::Milliseconds() - before >= 40);
  platform::LocalTime now = platform::CurrentLocalTime();
  CHECK(now.year >= 2024 && now.month >= 1 && now.month <= 12);
  // A log file may be read by others while it is written, and never replaces one.
  Text log = Text(ScratchFolder("log")) + "\\a.log";
  platform::FileHandle file = platform::CreateNewShared(log.c_str());
  CHECK(file != nullptr);
  HANDLE reader = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(reader != INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // A second create on the same name fails with ERROR_FILE_EXISTS instead of truncating the log.
  CHECK(platform::CreateNewShared(log.c_str()) == nullptr);
  CHECK(GetLastError() == ERROR_FILE_EXISTS);
  platform::CloseFile(file);
  uint64_t size = 99;
  // size is preset to 99, so reading 0 shows FileSize really wrote it.
  CHECK(platform::FileSize(log.c_str(), &size) && size == 0);
}

// A log is added to only through its own, single name: a second name (a hard
// link to somebody's file) or a link at the name is refused with error 5.
WINE_TEST(OpensAnExistingFileForUpdateOnlyWhenItIsPlainlyThatFile) {
  Text folder = ScratchFolder("update");
  Text log = folder + "\\安装.log";
  // CREATE_NEW writes the seven known bytes into a fresh file.
  HANDLE file = CreateFileA(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, "earlier", 7, &written, nullptr);
  CloseHandle(file);
  platform::FileHandle update = platform::OpenExistingForUpdate(log.c_str());
  CHECK(update != nullptr);
  if (update) {
    char head[7];
    uint32_t read = 0;
    // The handle starts at offset 0, so the earlier content is read back first.
    CHECK(platform::ReadFromFile(update, head, sizeof head, &read) && read == 7);
    CHECK(memcmp(head, "earlier", 7) == 0);
    // Others may read it meanwhile, nobody may write it.
    HANDLE reader = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(reader != INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    HANDLE writer = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(writer == INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    platform::CloseFile(update);
  }
  Text second = folder + "\\second-name.log";
  // Without a hard link the refusal goes unchecked and the skip is only noted.
  if (CreateHardLinkA(second.c_str(), log.c_str(), nullptr)) {
    SetLastError(0);
    CHECK(platform::OpenExistingForUpdate(log.c_str()) == nullptr);
    CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  } else {
    printf("note: this Wine makes no hard links (error %lu)\n", GetLastError());
  }
  // A missing file is not opened, nor created.
  CHECK(platform::OpenExistingForUpdate((folder + "\\missing.log").c_str()) == nullptr);
  CHECK(platform::CreateNewShared(log.c_str()) == nullptr);  // never over an existing file
}

WINE_TEST(TakesTheInstallersNameOnceAndMakesRelativePathsFull) {
  CHECK(platform::ClaimNamedMutex("Local\\CorvaneSetup-WineTest"));
  SetLastError(0);
  // The first claim keeps the mutex, so a second claim in the same process fails with
  // ERROR_ALREADY_EXISTS.
  CHECK(!platform::ClaimNamedMutex("Local\\CorvaneSetup-WineTest"));
  CHECK(GetLastError() == ERROR_ALREADY_EXISTS);
  SetCurrentDirectoryA("C:\\windows");
  // A relative path is joined to the current directory set just above.
  Text relative = platform::FullPath("x\\安装.log");
  CHECK_STR_EQ(relative.c_str(), "C:\\windows\\x\\安装.log");
  // ".." drops the folder before it: D:\a\..\b.log becomes D:\b.log.
  Text dotted = platform::FullPath("D:\\a\\..\\b.log");
  CHECK_STR_EQ(dotted.c_str(), "D:\\b.log");
}
