// Process entry of CorvaneSetup.
#include <windows.h>

#include "app/wizard_state.h"
#include "platform/process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  platform::RestrictDllSearch();
  return RunWizard();
}
