#include "platform/dialogs.h"

#include <windows.h>

namespace platform {

int MessageBoxNoOwner(const char* text, const char* caption, uint32_t style) {
  return MessageBoxA(nullptr, text, caption, style);
}

}  // namespace platform
