#include "platform/registry.h"

#include <windows.h>
#include <sddl.h>

#include <string.h>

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

namespace {

// Leaves a registry result as the last error code; true when it is success.
bool Succeeded(LONG result) {
  if (result == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(result));
  return false;
}

// Opens or makes key for setting values; null with the last error on failure.
HKEY CreateForValues(const char* key) {
  HKEY opened = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE, nullptr, &opened, nullptr);
  return Succeeded(result) ? opened : nullptr;
}

// Sets one value of key, made when missing.
bool SetValue(const char* key, const char* value, DWORD type, const void* data, DWORD size) {
  HKEY opened = CreateForValues(key);
  if (!opened) return false;
  LONG result = RegSetValueExA(opened, value, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(opened);
  return Succeeded(result);
}

// Administrators and SYSTEM alone, for the key and the keys below it; no
// entry inherited from the parent, whose Users may read.
const char kPrivateKey[] = "D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)";

}  // namespace

bool WritePrivateMachineRegistryText(const char* key, const char* value, const char* data) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kPrivateKey, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  HKEY opened = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE | WRITE_DAC, &attributes, &opened, nullptr);
  // A key that was there keeps its descriptor through RegCreateKeyExA, and
  // Wine makes a new one with its default whatever it is given: the
  // descriptor is set on the open key before any value is in it.
  if (result == ERROR_SUCCESS) {
    result = RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
  }
  LocalFree(descriptor);
  if (result == ERROR_SUCCESS) {
    result = RegSetValueExA(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                            static_cast<DWORD>(strlen(data) + 1));
  }
  if (opened) RegCloseKey(opened);
  return Succeeded(result);
}

bool WriteMachineRegistryText(const char* key, const char* value, const char* data) {
  return SetValue(key, value, REG_SZ, data, static_cast<DWORD>(strlen(data) + 1));
}

bool WriteMachineRegistryNumber(const char* key, const char* value, uint32_t data) {
  DWORD number = data;
  return SetValue(key, value, REG_DWORD, &number, sizeof number);
}

bool ReadMachineRegistryNumber(const char* key, const char* value, uint32_t* data) {
  HKEY opened = nullptr;
  if (!Succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened))) return false;
  // The type first: a longer value of another type would only report that
  // it does not fit.
  DWORD number = 0, type = 0, size = 0;
  LONG result = RegQueryValueExA(opened, value, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof number)) {
    result = ERROR_INVALID_DATATYPE;
  }
  if (result == ERROR_SUCCESS) {
    result = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
  }
  RegCloseKey(opened);
  if (!Succeeded(result)) return false;
  *data = number;
  return true;
}

bool DeleteMachineRegistryValue(const char* key, const char* value) {
  HKEY opened = nullptr;
  if (!Succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &opened))) return false;
  LONG result = RegDeleteValueA(opened, value);
  RegCloseKey(opened);
  return Succeeded(result);
}

bool DeleteMachineRegistryKey(const char* key) {
  return Succeeded(RegDeleteKeyA(HKEY_LOCAL_MACHINE, key));
}

bool FlushMachineRegistry() { return Succeeded(RegFlushKey(HKEY_LOCAL_MACHINE)); }

bool MachineRegistryKeyIsEmpty(const char* key) {
  HKEY opened = nullptr;
  if (!Succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened))) return false;
  DWORD keys = 0, values = 0;
  LONG result = RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr);
  RegCloseKey(opened);
  return Succeeded(result) && keys == 0 && values == 0;
}

bool MachineRegistryKeyExists(const char* key) {
  HKEY opened = nullptr;
  if (!Succeeded(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened))) return false;
  RegCloseKey(opened);
  return true;
}

}  // namespace platform
