#include "platform/registry.h"

#include <windows.h>

namespace platform {

bool ReadMachineRegistryText(const char* key, const char* value, Text* data) {
  HKEY opened = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  char buffer[1024];
  DWORD type = 0;
  DWORD size = sizeof(buffer) - 1;
  result = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(opened);
  if (result == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
    result = ERROR_INVALID_DATATYPE;
  }
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return false;
  }
  // The stored data may or may not carry its terminator.
  while (size > 0 && buffer[size - 1] == '\0') --size;
  *data = Text(buffer, size);
  return true;
}

}  // namespace platform
