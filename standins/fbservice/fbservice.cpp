// Stand-in for the database server's service program (fbserver.exe).
//
// One executable serves both services of the server setup; the service
// control manager starts it as
//     "<folder>\fbserver.exe" <service name>
// It reports SERVICE_RUNNING at once and does nothing but wait until it is
// told to stop (SERVICE_CONTROL_STOP or SERVICE_CONTROL_SHUTDOWN), then
// reports SERVICE_STOPPED and ends. It never shows a window.
//
// Exit codes: 0 after a normal stop, 2 without a service name, 3 when the
// program was not started by the service control manager.

#include <windows.h>

namespace {

// State shared between the service's main function and its control handler,
// which the service control manager calls on another thread.
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;
SERVICE_STATUS status = {};
const char* serviceName = "";

// Reports `state` to the service control manager; the service accepts stop and
// shutdown requests only while it is running.
void ReportState(DWORD state, DWORD waitHintMs) {
  static DWORD checkPoint = 1;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwServiceSpecificExitCode = 0;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWaitHint = waitHintMs;
  status.dwCheckPoint =
      (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : checkPoint++;
  SetServiceStatus(statusHandle, &status);
}

// Handles the control requests: stop and shutdown end the service, an
// interrogation repeats the current state, everything else is refused.
DWORD WINAPI ControlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      ReportState(SERVICE_STOP_PENDING, 3000);
      SetEvent(stopEvent);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      SetServiceStatus(statusHandle, &status);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The service's main function: runs until a stop request arrives.
void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
  const char* name = (argc > 0 && argv[0] != nullptr) ? argv[0] : serviceName;
  statusHandle = RegisterServiceCtrlHandlerExA(name, ControlHandler, nullptr);
  if (statusHandle == nullptr) return;
  ReportState(SERVICE_START_PENDING, 3000);
  stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) {
    status.dwWin32ExitCode = GetLastError();
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwControlsAccepted = 0;
    SetServiceStatus(statusHandle, &status);
    return;
  }
  ReportState(SERVICE_RUNNING, 0);
  WaitForSingleObject(stopEvent, INFINITE);
  CloseHandle(stopEvent);
  stopEvent = nullptr;
  ReportState(SERVICE_STOPPED, 0);
}

}  // namespace

// Connects to the service control manager as the service named by the first
// argument and returns when that service has stopped.
int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0') return 2;
  serviceName = argv[1];
  SERVICE_TABLE_ENTRYA table[] = {
      {argv[1], ServiceMain},
      {nullptr, nullptr},
  };
  return StartServiceCtrlDispatcherA(table) ? 0 : 3;
}
