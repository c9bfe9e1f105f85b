/*
 * Thin wrappers over the Service Control Manager: a manager handle from OpenServiceManager is
 * passed to OpenServiceByName, whose service handle then serves the state queries and the stop and
 * start requests, and both kinds of handle are released with CloseService.
 */
#include "platform/services.h"

#include <windows.h>

namespace platform {

ServiceHandle OpenServiceManager(uint32_t access) {
  return OpenSCManagerA(nullptr, nullptr, access);
}

ServiceHandle OpenServiceByName(ServiceHandle manager, const char* name, uint32_t access) {
  return OpenServiceA(static_cast<SC_HANDLE>(manager), name, access);
}

bool QueryServiceState(ServiceHandle service, uint32_t* state) {
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof(status));
  // On failure the outputs are left untouched and the reason is the thread's last error.
  if (!QueryServiceStatus(static_cast<SC_HANDLE>(service), &status)) return false;
  *state = status.dwCurrentState;
  return true;
}

bool QueryServiceStateAndExit(ServiceHandle service, uint32_t* state, uint32_t* exitCode) {
  SERVICE_STATUS status;
  ZeroMemory(&status, sizeof(status));
  if (!QueryServiceStatus(static_cast<SC_HANDLE>(service), &status)) return false;
  *state = status.dwCurrentState;
  *exitCode = status.dwWin32ExitCode;
  return true;
}

bool SendStopControl(ServiceHandle service) {
  SERVICE_STATUS reply;  // the service's answer, not read
  ZeroMemory(&reply, sizeof(reply));
  return ControlService(static_cast<SC_HANDLE>(service), SERVICE_CONTROL_STOP, &reply) != 0;
}

bool SendStartRequest(ServiceHandle service) {
  // No arguments are passed to the service's main function.
  return StartServiceA(static_cast<SC_HANDLE>(service), 0, nullptr) != 0;
}

void CloseService(ServiceHandle handle) { CloseServiceHandle(static_cast<SC_HANDLE>(handle)); }

}  // namespace platform
