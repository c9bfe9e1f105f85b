// IsServiceRunning and StopService against the fake service control manager:
// results by service state and rights, the stop control only where it is due,
// the access asked for, and no handle left open.
#include "install/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"

namespace {

const char kService[] = "FirebirdServerDefaultInstance";

// A service in a given situation and what the two operations must make of it.
struct Situation {
  const char* name;
  bool installed;
  uint32_t state;
  bool acceptsStop;
  bool admin;
  bool running;       // IsServiceRunning
  bool stopResult;    // StopService
  int stopRequests;   // stop controls the service received
};

const Situation kSituations[] = {
    {"running", true, 4, true, true, true, true, 1},
    {"stopped", true, 1, true, true, false, true, 0},
    {"paused", true, 7, true, true, false, true, 1},
    {"stopping, refuses the control", true, 3, false, true, false, false, 0},
    {"starting, refuses the control", true, 2, false, true, false, false, 0},
    {"not installed", false, 0, true, true, false, false, 0},
    {"running, user without administrator rights", true, 4, true, false, false, false, 0},
    {"stopped, user without administrator rights", true, 1, true, false, false, false, 0},
};

void Arrange(const Situation& s) {
  fake::Reset();
  fake::TheWorld().userIsAdmin = s.admin;
  if (s.installed) {
    fake::Service& service = fake::TheWorld().services[kService];
    service.state = s.state;
    service.acceptsStop = s.acceptsStop;
  }
}

TEST(ServiceControl, IsServiceRunningIsTrueOnlyForARunningServiceItMayOpen) {
  for (const Situation& s : kSituations) {
    Arrange(s);
    EXPECT_EQ(IsServiceRunning(kService), s.running) << s.name;
    EXPECT_EQ(fake::TheWorld().openServiceHandles, 0) << s.name;
    // A query changes nothing.
    if (s.installed) {
      EXPECT_EQ(fake::TheWorld().services[kService].state, s.state) << s.name;
    }
    EXPECT_TRUE(fake::CallsStartingWith("SendStopControl").empty()) << s.name;
  }
}

TEST(ServiceControl, StopServiceSendsTheControlUnlessTheServiceIsStopped) {
  for (const Situation& s : kSituations) {
    Arrange(s);
    EXPECT_EQ(StopService(kService), s.stopResult) << s.name;
    EXPECT_EQ(fake::TheWorld().openServiceHandles, 0) << s.name;
    if (s.installed) {
      EXPECT_EQ(fake::TheWorld().services[kService].stopRequests, s.stopRequests) << s.name;
    }
    // A stopped service is never sent the control, whatever the rights.
    if (s.installed && s.state == 1 && s.admin) {
      EXPECT_TRUE(fake::CallsStartingWith("SendStopControl").empty()) << s.name;
    }
  }
}

TEST(ServiceControl, AsksForTheDocumentedRightsAndClosesBothHandles) {
  fake::Reset();
  fake::TheWorld().services[kService].state = 4;
  IsServiceRunning(kService);
  std::vector<std::string> query = {
      "OpenServiceManager 2",  // SC_MANAGER_CREATE_SERVICE
      "OpenServiceByName FirebirdServerDefaultInstance 983551",  // SERVICE_ALL_ACCESS
      "QueryServiceState FirebirdServerDefaultInstance", "CloseService", "CloseService"};
  EXPECT_EQ(fake::TheWorld().calls, query);

  fake::TheWorld().calls.clear();
  StopService(kService);
  std::vector<std::string> stop = {
      "OpenServiceManager 983103",  // SC_MANAGER_ALL_ACCESS
      "OpenServiceByName FirebirdServerDefaultInstance 983551",
      "QueryServiceState FirebirdServerDefaultInstance",
      "SendStopControl FirebirdServerDefaultInstance", "CloseService", "CloseService"};
  EXPECT_EQ(fake::TheWorld().calls, stop);
}

TEST(ServiceControl, RepeatedCallsOnEveryPathLeaveNoHandleOpen) {
  for (const Situation& s : kSituations) {
    Arrange(s);
    for (int i = 0; i < 5; ++i) {
      IsServiceRunning(kService);
      StopService(kService);
      IsServiceRunning("NoSuchService");
      StopService("NoSuchService");
    }
    EXPECT_EQ(fake::TheWorld().openServiceHandles, 0) << s.name;
  }
}

}  // namespace
