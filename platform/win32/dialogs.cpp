#include "platform/dialogs.h"

#include <windows.h>

namespace platform {

int MessageBoxNoOwner(const char* text, const char* caption, uint32_t style) {
  // A box without owner leaves no window of ours active when it closes, so
  // keys (Esc) would reach nobody until the wizard is clicked: the window
  // that was active on this thread gets the activation and the focus back.
  HWND active = GetActiveWindow();
  int result = MessageBoxA(nullptr, text, caption, style);
  if (active && IsWindow(active)) {
    SetForegroundWindow(active);
    SetFocus(active);
  }
  return result;
}

}  // namespace platform
