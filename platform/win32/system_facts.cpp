#include "platform/system_facts.h"

#include <windows.h>

namespace platform {

namespace {

// A GBK path of the longest length Windows allows takes twice its characters.
constexpr UINT kPathBytes = 2 * MAX_PATH + 2;

}  // namespace

Text SystemFolder() {
  char buffer[kPathBytes];
  UINT length = GetSystemDirectoryA(buffer, kPathBytes);
  if (length == 0 || length >= kPathBytes) return Text();
  return Text(buffer, length);
}

Text WindowsFolder() {
  char buffer[kPathBytes];
  UINT length = GetSystemWindowsDirectoryA(buffer, kPathBytes);
  if (length == 0 || length >= kPathBytes) return Text();
  // The root of a drive comes with its separator ("C:\"); nothing else does.
  if (length > 3 && buffer[length - 1] == '\\') --length;
  return Text(buffer, length);
}

uint32_t DriveType(const char* root) { return GetDriveTypeA(root); }

bool VolumeFlags(const char* root, uint32_t* flags) {
  DWORD systemFlags = 0;
  if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, &systemFlags, nullptr, 0)) {
    return false;
  }
  *flags = systemFlags;
  return true;
}

int ElevationType() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return kElevationUnknown;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  BOOL read = GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size);
  CloseHandle(token);
  return read ? static_cast<int>(type) : kElevationUnknown;
}

bool TrustOnlyAdministratorsRedirections() {
  // ProcessRedirectionTrustPolicy and its flags, which older headers lack.
  const int kRedirectionTrustPolicy = 16;
  const DWORD kEnforceRedirectionTrust = 0x1;
  typedef BOOL(WINAPI * SetPolicyFn)(int, PVOID, SIZE_T);
  SetPolicyFn setPolicy = reinterpret_cast<SetPolicyFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetProcessMitigationPolicy")));
  if (!setPolicy) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  DWORD flags = kEnforceRedirectionTrust;
  // Windows that do not know the policy answer ERROR_INVALID_PARAMETER.
  return setPolicy(kRedirectionTrustPolicy, &flags, sizeof(flags)) != 0;
}

bool DllDirectoriesAvailable() {
  return GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories") != nullptr;
}

}  // namespace platform
