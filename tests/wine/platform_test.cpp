// The Win32 layer's COM, shell link and service calls against Wine.
#include <windows.h>

#include "common/text.h"
#include "platform/com.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "tests/wine/check.h"

WINE_TEST(CreatesRunsAndReleasesAnObjectOfARegisteredClass) {
  platform::InitializeCom();
  platform::ClassId id;
  CHECK(platform::ClassIdFromText("{00021401-0000-0000-C000-000000000046}", &id));
  int32_t result = -1;
  platform::ComObject object = platform::CreateComObject(id, platform::kContextAll, &result);
  CHECK(object != nullptr);
  CHECK(result == 0);
  if (object) {
    CHECK(platform::RunComObject(object));
    platform::ReleaseComObject(object);
  }
  CHECK(!platform::ClassIdFromText("{not a class id}", &id));
  CHECK(!platform::ClassIdFromText("Corvane.NoSuchProgId", &id));
  CHECK(platform::ClassIdFromText("{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}", &id));
  CHECK(platform::CreateComObject(id, platform::kContextAll, &result) == nullptr);
  CHECK(result != 0);
  platform::UninitializeCom();
}

WINE_TEST(SavesAShellLinkUnderAGbkName) {
  platform::InitializeCom();
  Text folder = ScratchFolder("link");
  Text target = folder + "\\誠信.exe";
  HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  Text link = folder + "\\Corvane房产中介系统";
  CHECK(platform::WriteShellLink(link.c_str(), target.c_str()));
  CHECK(GetFileAttributesA((link + ".lnk").c_str()) != INVALID_FILE_ATTRIBUTES);
  CHECK(!platform::WriteShellLink((folder + "\\missing\\x").c_str(), target.c_str()));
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
  CHECK(platform::OpenServiceByName(manager, "FirebirdServerDefaultInstance",
                                    platform::kServiceAllAccess) == nullptr);
  state = 99;
  CHECK(!platform::QueryServiceState(nullptr, &state));
  CHECK(state == 99);
  CHECK(!platform::SendStopControl(nullptr));
  platform::CloseService(manager);
}
