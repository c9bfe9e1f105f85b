// The two requests the installer makes of Windows services: is one running,
// and asking one to stop. Each call opens and closes its own handles.
#pragma once

#include <stdint.h>

// True when the service (key name) exists, can be opened with full access and
// is in the running state; false in every other case, a process without
// administrator rights included.
bool IsServiceRunning(const char* serviceName);

// True when the service was already stopped or has accepted the stop control
// (it may still be stopping on return: nothing waits); false otherwise.
bool StopService(const char* serviceName);

// Asks the service (key name) to start when it is stopped; true when it was
// asked, or runs already.
bool StartServiceByName(const char* serviceName);

// How a service is, as far as the installation can tell.
struct ServiceCondition {
  bool known;         // the service could be asked (false: no rights, no manager)
  bool installed;     // it exists (meaningful when known)
  uint32_t state;     // dwCurrentState, when installed
  uint32_t exitCode;  // dwWin32ExitCode: why it stopped, when installed
  uint32_t error;     // why it could not be asked, when not known
};

// Asks the service control manager about the service (key name), opening
// and closing its own handles as IsServiceRunning does.
ServiceCondition QueryServiceCondition(const char* serviceName);
