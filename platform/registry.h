// The registry of the local machine.
#pragma once

#include "common/text.h"

namespace platform {

// RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE) and RegQueryValueExA
// of value, in this process's registry view: true with the data when it is a
// string (REG_SZ or REG_EXPAND_SZ, unexpanded); false otherwise, with the
// registry's error code as the thread's last error code.
bool ReadMachineRegistryText(const char* key, const char* value, Text* data);

}  // namespace platform
