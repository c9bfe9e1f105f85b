#include "platform/com.h"

#include <windows.h>
#include <ole2.h>

namespace platform {

void InitializeOle() { OleInitialize(nullptr); }

void UninitializeOle() { OleUninitialize(); }

}  // namespace platform
