// What start-up checks before it runs anything: where Windows cannot keep
// later DLL loads to the system folder, the installer runs only from a folder
// that nobody but administrators may change.
#include <gtest/gtest.h>

#include <string>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "platform/fake/fake.h"

namespace {

TEST(StartChecks, WithoutDllDirectoriesTheInstallerRunsOnlyFromAnAdministratorsFolder) {
  struct Row {
    const char* name;
    bool dllDirectories;  // kernel32 has SetDefaultDllDirectories
    const char* module;   // where the installer lies
    const char* arguments;
    int exitCode;
    bool refused;
  } rows[] = {
      {"a download folder, no update", false, "C:\\Setup\\CorvaneSetup.exe", "/?", 1, true},
      {"a download folder, no update, silent", false, "C:\\Setup\\CorvaneSetup.exe",
       "/S /LOG=C:\\Setup\\x.log", 1, true},
      {"an administrators' folder, no update", false, "C:\\Program Files\\Setup\\CorvaneSetup.exe",
       "/?", 0, false},
      {"a download folder, with the update", true, "C:\\Setup\\CorvaneSetup.exe", "/?", 0, false},
  };
  for (const Row& row : rows) {
    fake::Reset();
    CloseInstallLog();
    fake::World& world = fake::TheWorld();
    world.dllDirectoriesAvailable = row.dllDirectories;
    fake::AddFile(row.module, "MZ");
    world.modulePath = row.module;
    EXPECT_EQ(RunWizard(row.arguments), row.exitCode) << row.name;
    bool silent = std::string(row.arguments).find("/S") != std::string::npos;
    std::string said;
    if (silent) {
      fake::Node* log = fake::Find("C:\\Setup\\x.log");
      said = log ? log->data : "";
      EXPECT_TRUE(world.messageBoxes.empty()) << row.name;
    } else {
      ASSERT_EQ(world.messageBoxes.size(), 1u) << row.name;  // the refusal, or the usage
      said = world.messageBoxes[0].text;
    }
    EXPECT_EQ(said.find("KB2533623") != std::string::npos, row.refused) << row.name << ": " << said;
    EXPECT_TRUE(fake::CallsStartingWith("CreateWizardWindow").empty()) << row.name;
  }
}

}  // namespace
