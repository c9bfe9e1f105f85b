// Process entry of CorvaneSetup.
#include <windows.h>

#include "app/wizard_state.h"
#include "platform/process.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
  platform::RestrictDllSearch();
  // RunWizard has shut down in order: end here, so that no global destructor
  // runs while the install worker may still be at work.
  platform::EndProcess(RunWizard(arguments));
}
