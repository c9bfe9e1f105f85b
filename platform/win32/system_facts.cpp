#include "platform/system_facts.h"

#include <windows.h>
#include <ntsecapi.h>

#include <stdlib.h>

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

Text MachineEnvironment() {
  Text system = SystemFolder();
  if (system.empty()) return Text();
  // By its full path, never searched for; what it loads comes from its folder.
  Text library = system + "\\userenv.dll";
  HMODULE userenv = LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!userenv) return Text();
  typedef BOOL(WINAPI * CreateFn)(LPVOID*, HANDLE, BOOL);
  typedef BOOL(WINAPI * DestroyFn)(LPVOID);
  CreateFn create = reinterpret_cast<CreateFn>(
      reinterpret_cast<void*>(GetProcAddress(userenv, "CreateEnvironmentBlock")));
  DestroyFn destroy = reinterpret_cast<DestroyFn>(
      reinterpret_cast<void*>(GetProcAddress(userenv, "DestroyEnvironmentBlock")));
  void* block = nullptr;
  // No token: the system's variables alone. FALSE: nothing of this process's.
  if (!create || !destroy || !create(&block, nullptr, FALSE)) {
    DWORD error = create && destroy ? GetLastError() : ERROR_PROC_NOT_FOUND;
    FreeLibrary(userenv);
    SetLastError(error);
    return Text();
  }
  Text machine;
  // The block is always UTF-16: each text, then one more zero at the end.
  for (const wchar_t* entry = static_cast<const wchar_t*>(block); *entry;
       entry += lstrlenW(entry) + 1) {
    if (entry[0] == L'=') continue;  // a drive's current folder, not a variable
    BOOL lossy = FALSE;
    int length = WideCharToMultiByte(CP_ACP, 0, entry, -1, nullptr, 0, nullptr, &lossy);
    if (length <= 1 || lossy) continue;  // not in the ANSI code page
    char* text = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (!text) continue;
    if (WideCharToMultiByte(CP_ACP, 0, entry, -1, text, length, nullptr, nullptr) == length) {
      machine.Append(text, static_cast<size_t>(length));  // with its zero byte
    }
    free(text);
  }
  destroy(block);
  FreeLibrary(userenv);
  return machine;
}

bool RandomBytes(unsigned char* buffer, uint32_t size) {
  return RtlGenRandom(buffer, size) != FALSE;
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
