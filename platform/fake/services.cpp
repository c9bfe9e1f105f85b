/*
 * Fakes the service manager over fake::TheWorld's services map. Each successful open returns a new
 * Opened naming a service, or no name for the manager, and is counted in openServiceHandles until
 * CloseService deletes it. Queries and control requests record themselves in calls and return
 * false for a null handle or the manager's handle. Stop and start requests move a service between
 * stopped, stop-pending and running.
 */
#include "platform/services.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

using fake::TheWorld;

// What a fake handle stands for: the manager (empty name) or a service.
struct Opened {
  // Empty for the manager's handle; otherwise a name that was in services when the handle was
  // opened.
  std::string service;
};

}  // namespace

ServiceHandle OpenServiceManager(uint32_t access) {
  fake::World& w = TheWorld();
  w.calls.push_back("OpenServiceManager " + std::to_string(access));
  // Only an administrator gets anything beyond connecting.
  if (!w.userIsAdmin && access != 0x0001) {
    w.lastError = 5;  // ERROR_ACCESS_DENIED
    return nullptr;
  }
  w.openServiceHandles++;
  return new Opened{};
}

ServiceHandle OpenServiceByName(ServiceHandle manager, const char* name, uint32_t access) {
  fake::World& w = TheWorld();
  w.calls.push_back(std::string("OpenServiceByName ") + name + " " + std::to_string(access));
  // When the manager open failed, this returns nullptr without touching lastError, so the
  // manager's error stays readable.
  if (!manager) return nullptr;
  if (!w.services.count(name)) {
    w.lastError = 1060;  // ERROR_SERVICE_DOES_NOT_EXIST
    return nullptr;
  }
  w.openServiceHandles++;
  return new Opened{name};
}

bool QueryServiceState(ServiceHandle service, uint32_t* state) {
  fake::World& w = TheWorld();
  const Opened* opened = static_cast<const Opened*>(service);
  w.calls.push_back("QueryServiceState " + (opened ? opened->service : std::string("(null)")));
  if (!opened || opened->service.empty()) return false;
  *state = w.services[opened->service].state;
  return true;
}

bool QueryServiceStateAndExit(ServiceHandle service, uint32_t* state, uint32_t* exitCode) {
  fake::World& w = TheWorld();
  const Opened* opened = static_cast<const Opened*>(service);
  w.calls.push_back("QueryServiceStateAndExit " + (opened ? opened->service : std::string("(null)")));
  if (!opened || opened->service.empty()) return false;
  *state = w.services[opened->service].state;
  *exitCode = w.services[opened->service].exitCode;
  return true;
}

bool SendStopControl(ServiceHandle service) {
  fake::World& w = TheWorld();
  const Opened* opened = static_cast<const Opened*>(service);
  w.calls.push_back("SendStopControl " + (opened ? opened->service : std::string("(null)")));
  if (!opened || opened->service.empty()) return false;
  fake::Service& s = w.services[opened->service];
  // Windows refuses the control for a service that is stopped, or stopping
  // and starting without accepting it.
  if (s.state == kServiceStopped || !s.acceptsStop) return false;
  s.state = kServiceStopPending;
  // stopRequests counts accepted stops; a refused stop leaves both state and count alone.
  s.stopRequests++;
  return true;
}

bool SendStartRequest(ServiceHandle service) {
  fake::World& w = TheWorld();
  const Opened* opened = static_cast<const Opened*>(service);
  w.calls.push_back("SendStartRequest " + (opened ? opened->service : std::string("(null)")));
  if (!opened || opened->service.empty()) return false;
  fake::Service& s = w.services[opened->service];
  // Only a stopped service starts, and it goes straight to running with no start-pending step.
  if (s.state != kServiceStopped) return false;  // ERROR_SERVICE_ALREADY_RUNNING
  s.state = kServiceRunning;
  return true;
}

void CloseService(ServiceHandle handle) {
  TheWorld().calls.push_back("CloseService");
  // A null handle is neither counted down nor deleted, which matches opens that failed and
  // returned nullptr.
  if (!handle) return;
  TheWorld().openServiceHandles--;
  delete static_cast<Opened*>(handle);
}

}  // namespace platform
