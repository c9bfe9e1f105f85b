// The registry of the local machine.
#pragma once

#include <stdint.h>

#include "common/text.h"

namespace platform {

// RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE) and RegQueryValueExA
// of value, in this process's registry view: true with the data when it is a
// string (REG_SZ or REG_EXPAND_SZ, unexpanded); false otherwise, with the
// registry's error code as the thread's last error code.
bool ReadMachineRegistryText(const char* key, const char* value, Text* data);

// Writing and removing what the installation registers. All in this
// process's registry view (the 32-bit one for the 32-bit product on 64-bit
// Windows); every failure leaves the registry's error code as the thread's
// last error code.

// RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, KEY_SET_VALUE), making the key when
// it is missing, then RegSetValueExA of value as REG_SZ: data in the ANSI
// code page with its terminator.
bool WriteMachineRegistryText(const char* key, const char* value, const char* data);

// As WriteMachineRegistryText, in a key that only Administrators and SYSTEM
// may open, even to read: made with that protected descriptor, or given it
// when it is there already.
bool WritePrivateMachineRegistryText(const char* key, const char* value, const char* data);

// As WriteMachineRegistryText, the value as REG_DWORD.
bool WriteMachineRegistryNumber(const char* key, const char* value, uint32_t data);

// RegQueryValueExA of a REG_DWORD value; false when the key or value is
// missing (error 2) or holds another type (error 1804).
bool ReadMachineRegistryNumber(const char* key, const char* value, uint32_t* data);

// RegOpenKeyExA(KEY_SET_VALUE) and RegDeleteValueA; false when it is missing.
bool DeleteMachineRegistryValue(const char* key, const char* value);

// RegDeleteKeyA: the key with its values; false when it is missing or still
// holds keys of its own.
bool DeleteMachineRegistryKey(const char* key);

// RegQueryInfoKeyA: true when the key exists and holds neither values nor
// keys of its own.
bool MachineRegistryKeyIsEmpty(const char* key);

// RegFlushKey(HKEY_LOCAL_MACHINE): every change of the machine's registry
// so far reaches the disk before it returns.
bool FlushMachineRegistry();

// RegOpenKeyExA(KEY_QUERY_VALUE): true when the key exists.
bool MachineRegistryKeyExists(const char* key);

}  // namespace platform
