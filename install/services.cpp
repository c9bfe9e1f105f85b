/*
 * Queries, stops and starts Windows services by key name. Each function opens the service control
 * manager and then the service, reads the service's state, acts on that state, and closes both
 * handles before returning. Only QueryServiceCondition tests the opens and reports why a query
 * failed.
 */
#include "install/services.h"

#include <stdint.h>

#include "platform/process.h"
#include "platform/services.h"

// No intermediate result is tested: a failed open gives a null handle, the
// calls after it fail on that handle, and the state read stays 0, which is no
// valid state. Closing a null handle fails harmlessly, so every path closes
// both handles, the service's first.

bool IsServiceRunning(const char* serviceName) {
  uint32_t state = 0;
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerCreateService);
  platform::ServiceHandle service =
      platform::OpenServiceByName(manager, serviceName, platform::kServiceAllAccess);
  platform::QueryServiceState(service, &state);
  platform::CloseService(service);
  platform::CloseService(manager);
  return state == platform::kServiceRunning;
}

bool StopService(const char* serviceName) {
  uint32_t state = 0;
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerAllAccess);
  platform::ServiceHandle service =
      platform::OpenServiceByName(manager, serviceName, platform::kServiceAllAccess);
  platform::QueryServiceState(service, &state);
  // An already stopped service gets no control. When an open failed the state stays 0, which is
  // not stopped, so the stop control on the null handle fails and the result is false.
  bool result = state == platform::kServiceStopped || platform::SendStopControl(service);
  platform::CloseService(service);
  platform::CloseService(manager);
  return result;
}

bool StartServiceByName(const char* serviceName) {
  uint32_t state = 0;
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerAllAccess);
  platform::ServiceHandle service =
      platform::OpenServiceByName(manager, serviceName, platform::kServiceAllAccess);
  bool known = platform::QueryServiceState(service, &state);
  // Unlike the others, a failed query is tested here; any state other than stopped, pending ones
  // included, counts as success without a start request.
  bool result = known && (state != platform::kServiceStopped || platform::SendStartRequest(service));
  platform::CloseService(service);
  platform::CloseService(manager);
  return result;
}

ServiceCondition QueryServiceCondition(const char* serviceName) {
  constexpr uint32_t kServiceDoesNotExist = 1060;
  ServiceCondition condition = {false, false, 0, 0, 0};
  // Cleared so that the error read below comes only from the opens that follow.
  platform::SetLastErrorCode(0);
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerCreateService);
  platform::ServiceHandle service =
      manager ? platform::OpenServiceByName(manager, serviceName, platform::kServiceAllAccess) : nullptr;
  if (!service) {
    condition.error = platform::LastErrorCode();
    // Known only when the manager opened and the service is reported absent, which is a sure "not
    // installed"; any other error, such as denied access, leaves known false.
    condition.known = manager && condition.error == kServiceDoesNotExist;
  } else if (platform::QueryServiceStateAndExit(service, &condition.state, &condition.exitCode)) {
    condition.known = condition.installed = true;
  } else {
    condition.error = platform::LastErrorCode();
  }
  platform::CloseService(service);
  platform::CloseService(manager);
  return condition;
}
