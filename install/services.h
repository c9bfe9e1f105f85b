// The two requests the installer makes of Windows services: is one running,
// and asking one to stop. Each call opens and closes its own handles.
#pragma once

// True when the service (key name) exists, can be opened with full access and
// is in the running state; false in every other case, a process without
// administrator rights included.
bool IsServiceRunning(const char* serviceName);

// True when the service was already stopped or has accepted the stop control
// (it may still be stopping on return: nothing waits); false otherwise.
bool StopService(const char* serviceName);
