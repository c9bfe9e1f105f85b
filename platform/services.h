// The service control manager of the local machine.
#pragma once

#include <stdint.h>

namespace platform {

// Access rights the installer asks for.
constexpr uint32_t kManagerCreateService = 0x0002;  // SC_MANAGER_CREATE_SERVICE
constexpr uint32_t kManagerAllAccess = 0xF003F;     // SC_MANAGER_ALL_ACCESS
constexpr uint32_t kServiceAllAccess = 0xF01FF;     // SERVICE_ALL_ACCESS

// Service states (dwCurrentState).
constexpr uint32_t kServiceStopped = 1;
constexpr uint32_t kServiceStartPending = 2;
constexpr uint32_t kServiceStopPending = 3;
constexpr uint32_t kServiceRunning = 4;
constexpr uint32_t kServicePaused = 7;

// A handle of the service control manager or of a service; null means none.
using ServiceHandle = void*;

// OpenSCManagerA(null, null, access): the local machine's active database.
ServiceHandle OpenServiceManager(uint32_t access);

// OpenServiceA(manager, name, access); a null manager gives null.
ServiceHandle OpenServiceByName(ServiceHandle manager, const char* name, uint32_t access);

// QueryServiceStatus: stores dwCurrentState in *state; false (and *state
// untouched) when the query fails, a null handle included.
bool QueryServiceState(ServiceHandle service, uint32_t* state);

// QueryServiceStatus: stores dwCurrentState in *state and dwWin32ExitCode in
// *exitCode; false (both untouched) when the query fails.
bool QueryServiceStateAndExit(ServiceHandle service, uint32_t* state, uint32_t* exitCode);

// ControlService(service, SERVICE_CONTROL_STOP, ...): true when the service
// accepted the stop control.
bool SendStopControl(ServiceHandle service);

// StartServiceA(service, 0, null): true when the service was asked to start.
bool SendStartRequest(ServiceHandle service);

// CloseServiceHandle; a null handle is passed on and fails harmlessly.
void CloseService(ServiceHandle handle);

}  // namespace platform
