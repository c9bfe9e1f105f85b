// The install sequence on the fake machine: the order of its steps, the
// service decision, the texts it passes, the progress bar, what it leaves on
// disk, and the worker thread that runs it.
#include "install/install_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/wizard_state.h"
#include "payload/payload_store.h"
#include "platform/fake/fake.h"
#include "ui/window_layer.h"

namespace {

const std::string kDir = "C:\\Program Files\\Corvane软件\\";
const std::string kSystem = "C:\\windows\\system32\\";
const std::string kDesktop = "C:\\users\\user\\Desktop\\";
const std::string kMenuFolder =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Firebird 2.1 (Win32)";
const char kServer[] = "FirebirdServerDefaultInstance";
const char kGuardian[] = "FirebirdGuardianDefaultInstance";
const char kGridClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const std::string kSetupLine = "\"" + kDir + "zj.exe\" /silent";
const std::string kScriptLine = "\"" + kDir + "az.cmd\"";
const std::string kRegsvrLine =
    "\"" + kSystem + "regsvr32.exe\" /s \"" + kSystem + "FlexCell.ocx\"";

std::string Bytes(ByteArrayConstant payload) {
  return std::string(reinterpret_cast<const char*>(PayloadData(payload)), PayloadLength(payload));
}

// The steps the sequence took, in order, read from the fake's call record:
// "running? S" and "stop S" for the services (with "stop control S" when the
// control was sent), "write P", "run LINE show=N", "copy A -> B", "delete P",
// "mkdir P", "rmdir P", "extract" for the archive's own files and folders,
// "link ...", "probe CLASS", "width W", "finish shown", and the COM calls.
std::vector<std::string> Steps() {
  const std::string appFolder = kDir + "Corvane房产中介系统";
  std::vector<std::string> steps;
  std::string managerAccess;
  auto add = [&](const std::string& step) {
    if (step == "extract" && !steps.empty() && steps.back() == "extract") return;
    steps.push_back(step);
  };
  auto after = [](const std::string& call, const std::string& prefix, std::string* rest) {
    if (call.rfind(prefix, 0) != 0) return false;
    *rest = call.substr(prefix.size());
    return true;
  };
  for (const std::string& call : fake::TheWorld().calls) {
    std::string rest;
    if (call == "InitializeCom" || call == "UninitializeCom") {
      add(call);
    } else if (after(call, "OpenServiceManager ", &rest)) {
      managerAccess = rest;
    } else if (after(call, "OpenServiceByName ", &rest)) {
      std::string name = rest.substr(0, rest.find(' '));
      add((managerAccess == "2" ? "running? " : "stop ") + name);
    } else if (after(call, "SendStopControl ", &rest)) {
      add("stop control " + rest);
    } else if (after(call, "CreateForWrite ", &rest) || after(call, "MakeDirectory ", &rest)) {
      if (rest.rfind(appFolder, 0) == 0) {
        add("extract");
      } else {
        add((call[0] == 'C' ? "write " : "mkdir ") + rest);
      }
    } else if (after(call, "StartProcess ", &rest)) {
      add("run " + rest);
    } else if (after(call, "CopyFile ", &rest)) {
      add("copy " + rest);
    } else if (after(call, "RemoveFile ", &rest)) {
      add("delete " + rest);
    } else if (after(call, "RemoveEmptyDirectory ", &rest)) {
      add("rmdir " + rest);
    } else if (after(call, "WriteShellLink ", &rest)) {
      add("link " + rest);
    } else if (after(call, "ClassIdFromText ", &rest)) {
      add("probe " + rest);
    } else if (after(call, "PlaceControl 进度条效果 1,1 ", &rest)) {
      add("width " + rest.substr(0, rest.find('x')));
    } else if (call == "ShowControl 完成打开 shown") {
      add("finish shown");
    }
  }
  return steps;
}

// The widths the bar was given, in order.
std::vector<int> Widths() {
  std::vector<int> widths;
  for (const std::string& step : Steps()) {
    if (step.rfind("width ", 0) == 0) widths.push_back(std::stoi(step.substr(6)));
  }
  return widths;
}

bool FinishShown() { return fake::TheWorld().window.controls[kFinishButton].visible; }

class InstallSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    setupLines.clear();
    scriptLines.clear();
    setupSawWorkerStarted = scriptFoundDriver = false;
    setupThread = std::thread::id();
    fake::Reset();
    ASSERT_EQ(RunWizard(), 0);        // the installer's folder is C:\Setup
    ASSERT_TRUE(LoadWizardWindow());  // and this thread the window's
    installDir = Text(kDir.c_str());
    fake::World& world = fake::TheWorld();
    // The server's setup installs and starts both services and leaves its
    // start-menu folder behind.
    world.programEffects[kDir + "zj.exe"] = [this](const std::string& line) {
      setupLines.push_back(line);
      setupSawWorkerStarted = installWorkerStarted;
      setupThread = std::this_thread::get_id();
      for (const char* name : {kServer, kGuardian}) fake::TheWorld().services[name].state = 4;
      fake::AddFile(kMenuFolder + "\\Firebird Server Manager.lnk", "link");
      fake::AddFile(kMenuFolder + "\\Documentation\\Firebird 2.1 Documentation.lnk", "link");
    };
    // The driver script finds the driver already in the system folder.
    world.programEffects[kDir + "az.cmd"] = [this](const std::string& line) {
      scriptLines.push_back(line);
      fake::Node* driver = fake::Find(kSystem + "OdbcFb.dll");
      scriptFoundDriver = driver && driver->data == Bytes(PayloadOdbcDriver);
    };
    // regsvr32 registers the class from the system folder's copy.
    world.programEffects[kSystem + "regsvr32.exe"] = [](const std::string&) {
      if (fake::Find(kSystem + "FlexCell.ocx")) {
        fake::TheWorld().comClasses[kGridClass].registered = true;
      }
    };
    world.comClasses[kGridClass].registered = false;
    world.calls.clear();
  }

  std::vector<std::string> setupLines;
  std::vector<std::string> scriptLines;
  bool setupSawWorkerStarted = false;
  std::thread::id setupThread;
  bool scriptFoundDriver = false;
};

TEST_F(InstallSequence, OnAFreshMachineRunsEveryStepInOrder) {
  RunInstallSequence();
  const std::string menu = kMenuFolder;
  std::vector<std::string> expected = {
      "InitializeCom",
      "mkdir C:\\Program Files\\Corvane软件",
      std::string("running? ") + kServer,
      std::string("running? ") + kGuardian,
      std::string("stop ") + kServer,
      "stop control (null)",  // not installed: the control fails on the missing handle
      std::string("stop ") + kGuardian,
      "stop control (null)",
      "write " + kDir + "zj.exe",
      "width 35",
      "run " + kSetupLine + " show=1",
      "width 70",
      "delete " + kDir + "zj.exe",
      "write " + kDir + "OdbcFb.dll",
      "write " + kDir + "az.cmd",
      "copy " + kDir + "OdbcFb.dll -> " + kSystem + "OdbcFb.dll",
      "width 105",
      "run " + kScriptLine + " show=1",
      "width 140",
      "delete " + kDir + "OdbcFb.dll",
      "delete " + kDir + "az.cmd",
      "write " + kDir + "zwj.zip",
      "width 175",
      "extract",
      "width 210",
      "delete " + kDir + "zwj.zip",
      "link " + kDesktop + "Corvane房产中介系统.lnk -> " + kDir +
          "Corvane房产中介系统\\Corvane房产中介系统.exe",
      "delete " + menu + "\\Documentation\\Firebird 2.1 Documentation.lnk",
      "rmdir " + menu + "\\Documentation",
      "delete " + menu + "\\Firebird Server Manager.lnk",
      "rmdir " + menu,
      std::string("probe ") + kGridClass,
      "write C:\\Setup\\FlexCell.ocx",
      "copy C:\\Setup\\FlexCell.ocx -> " + kSystem + "FlexCell.ocx",
      "delete C:\\Setup\\FlexCell.ocx",
      "run " + kRegsvrLine + " show=0",
      "width 250",
      "finish shown",
      "UninitializeCom",
  };
  EXPECT_EQ(Steps(), expected);
  EXPECT_TRUE(scriptFoundDriver);
  EXPECT_EQ(fake::TheWorld().openServiceHandles, 0);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
}

TEST_F(InstallSequence, LeavesTheInstallationAndNoTemporaryFiles) {
  RunInstallSequence();
  for (const std::string& gone :
       {kDir + "zj.exe", kDir + "OdbcFb.dll", kDir + "az.cmd", kDir + "zwj.zip",
        std::string("C:\\Setup\\FlexCell.ocx"), kMenuFolder}) {
    EXPECT_EQ(fake::Find(gone), nullptr) << gone;
  }
  struct Kept {
    std::string path;
    std::string data;  // "" when only its presence matters
  } kept[] = {
      {kSystem + "OdbcFb.dll", Bytes(PayloadOdbcDriver)},
      {kSystem + "FlexCell.ocx", Bytes(PayloadGridControl)},
      {kDir + "Corvane房产中介系统\\Corvane房产中介系统.exe", ""},
      {kDir + "Corvane房产中介系统\\说明.txt", ""},
      {kDesktop + "Corvane房产中介系统.lnk", ""},
  };
  for (const Kept& k : kept) {
    fake::Node* node = fake::Find(k.path);
    ASSERT_NE(node, nullptr) << k.path;
    if (!k.data.empty()) {
      EXPECT_EQ(node->data, k.data) << k.path;
    }
  }
  EXPECT_TRUE(fake::TheWorld().comClasses[kGridClass].registered);
  EXPECT_EQ(fake::TheWorld().services[kServer].state, 4u);
  EXPECT_EQ(fake::TheWorld().services[kGuardian].state, 4u);
  EXPECT_EQ(GetControlProperty(kProgressBar, ControlProperty::Width), 250);
  EXPECT_TRUE(FinishShown());
}

TEST_F(InstallSequence, TheServicesDecideWhetherTheServerIsInstalled) {
  struct Row {
    const char* name;
    uint32_t server, guardian;  // 0: not installed
    bool admin;
    bool setupRuns;
    int serverStops, guardianStops;  // stop controls each service received
  } rows[] = {
      {"both running", 4, 4, true, false, 0, 0},
      {"server running, guardian stopped", 4, 1, true, true, 1, 0},
      {"server stopped, guardian running", 1, 4, true, true, 0, 1},
      {"server running, guardian not installed", 4, 0, true, true, 1, 0},
      {"both stopped", 1, 1, true, true, 0, 0},
      {"server paused, guardian running", 7, 4, true, true, 1, 1},
      {"none installed", 0, 0, true, true, 0, 0},
      {"both running, no administrator rights", 4, 4, false, true, 0, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    fake::World& world = fake::TheWorld();
    world.userIsAdmin = row.admin;
    if (row.server) world.services[kServer].state = row.server;
    if (row.guardian) world.services[kGuardian].state = row.guardian;
    // A folder left by an earlier server install goes in every case.
    fake::AddFile(kMenuFolder + "\\old.lnk", "link");
    RunInstallSequence();

    std::vector<std::string> steps = Steps();
    std::vector<std::string> head(steps.begin() + 2, steps.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{std::string("running? ") + kServer,
                                              std::string("running? ") + kGuardian}))
        << row.name;
    std::vector<std::string> stops;
    for (const std::string& step : steps) {
      if (step.rfind("stop ", 0) == 0 && step.rfind("stop control ", 0) != 0) stops.push_back(step);
    }
    if (row.setupRuns) {
      EXPECT_EQ(stops, (std::vector<std::string>{std::string("stop ") + kServer,
                                                 std::string("stop ") + kGuardian}))
          << row.name;
      // Both requests come before the setup is written.
      auto guardianStop = std::find(steps.begin(), steps.end(), std::string("stop ") + kGuardian);
      auto setupWrite = std::find(steps.begin(), steps.end(), "write " + kDir + "zj.exe");
      EXPECT_LT(guardianStop - steps.begin(), setupWrite - steps.begin()) << row.name;
      EXPECT_NE(setupWrite, steps.end()) << row.name;
      EXPECT_EQ(setupLines, std::vector<std::string>{kSetupLine}) << row.name;
      EXPECT_EQ(Widths(), (std::vector<int>{35, 70, 105, 140, 175, 210, 250})) << row.name;
    } else {
      EXPECT_TRUE(stops.empty()) << row.name;
      EXPECT_TRUE(setupLines.empty()) << row.name;
      EXPECT_TRUE(fake::CallsStartingWith("CreateForWrite " + kDir + "zj.exe").empty());
      EXPECT_EQ(Widths(), (std::vector<int>{70, 105, 140, 175, 210, 250})) << row.name;
    }
    if (row.server) {
      EXPECT_EQ(world.services[kServer].stopRequests, row.serverStops) << row.name;
    }
    if (row.guardian) {
      EXPECT_EQ(world.services[kGuardian].stopRequests, row.guardianStops) << row.name;
    }
    EXPECT_EQ(world.openServiceHandles, 0) << row.name;
    EXPECT_EQ(fake::Find(kMenuFolder), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kDir + "zj.exe"), nullptr) << row.name;
    EXPECT_TRUE(FinishShown()) << row.name;
  }
}

TEST_F(InstallSequence, ProgramPathsWithBlanksAreQuotedSoThatNoOtherProgramRuns) {
  // Unquoted, "C:\Program Files\..." would first be tried as C:\Program.exe.
  fake::AddFile("C:\\Program.exe", "MZ planted");
  bool plantedRan = false;
  fake::TheWorld().programEffects["C:\\Program.exe"] = [&](const std::string&) {
    plantedRan = true;
  };
  RunInstallSequence();
  EXPECT_FALSE(plantedRan);
  const auto& processes = fake::TheWorld().processes;
  ASSERT_EQ(processes.size(), 3u);
  EXPECT_EQ(processes[0].commandLine, kSetupLine);
  EXPECT_EQ(processes[0].program, kDir + "zj.exe");
  EXPECT_EQ(processes[1].commandLine, kScriptLine);
  EXPECT_EQ(processes[1].program, kDir + "az.cmd");
  EXPECT_EQ(processes[2].program, kSystem + "regsvr32.exe");
  EXPECT_EQ(processes[0].workingDirectory, "C:\\Setup");  // the installer's own folder
  EXPECT_EQ(processes[2].workingDirectory, "C:\\Setup");
  // The driver script copies "odbcFB.dll" of its current directory into the
  // system folder: it runs where the real driver was just written, not beside
  // the installer, where anybody may have left a file of that name.
  EXPECT_EQ(processes[1].workingDirectory + "\\", kDir);
}

TEST_F(InstallSequence, AFullDiskStillEndsWithAFullBarAndTheFinishButton) {
  fake::TheWorld().comClasses[kGridClass].registered = true;
  fake::TheWorld().services[kServer].state = 4;
  fake::TheWorld().diskFull = true;
  RunInstallSequence();
  EXPECT_EQ(Widths(), (std::vector<int>{35, 70, 105, 140, 175, 210, 250}));
  EXPECT_TRUE(FinishShown());
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
  EXPECT_EQ(Steps().back(), "UninitializeCom");
}

TEST_F(InstallSequence, AGridControlThatCannotBeWrittenStopsAt210) {
  fake::TheWorld().diskFull = true;
  int exitCode = -1;
  try {
    RunInstallSequence();
    ADD_FAILURE() << "the sequence went on";
  } catch (const fake::ProcessEnded& ended) {
    exitCode = ended.exitCode;
  }
  EXPECT_EQ(exitCode, 0);
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].text, "写出文件错误！");
  EXPECT_EQ(Widths().back(), 210);
  EXPECT_FALSE(FinishShown());
  EXPECT_TRUE(fake::CallsStartingWith("UninitializeCom").empty());
}

TEST_F(InstallSequence, AGridControlAlreadyRegisteredGoesStraightTo250) {
  fake::TheWorld().comClasses[kGridClass].registered = true;
  RunInstallSequence();
  std::vector<std::string> steps = Steps();
  auto probe = std::find(steps.begin(), steps.end(), std::string("probe ") + kGridClass);
  ASSERT_NE(probe, steps.end());
  EXPECT_EQ(std::vector<std::string>(probe, steps.end()),
            (std::vector<std::string>{std::string("probe ") + kGridClass, "width 250",
                                      "finish shown", "UninitializeCom"}));
}

TEST_F(InstallSequence, WithoutTheStartMenuFolderNothingElseIsRemoved) {
  // No such folder: nothing to do. No all-users programs folder at all: the
  // bare name would be relative to the installer's folder, and is refused.
  fake::TheWorld().programEffects.erase(kDir + "zj.exe");
  fake::TheWorld().specialFolders.erase(23);
  fake::AddFile("C:\\Setup\\Firebird 2.1 (Win32)\\mine.txt", "keep");
  RunInstallSequence();
  EXPECT_NE(fake::Find("C:\\Setup\\Firebird 2.1 (Win32)\\mine.txt"), nullptr);
  EXPECT_TRUE(fake::CallsStartingWith("RemoveEmptyDirectory").empty());
  EXPECT_TRUE(FinishShown());
}

TEST_F(InstallSequence, TheWorkerThreadRunsTheSequenceAndItsWritesReachTheWindow) {
  EXPECT_FALSE(installWorkerStarted);
  StartInstallWorker();
  EXPECT_TRUE(installWorkerStarted);
  EXPECT_TRUE(setupSawWorkerStarted);  // set before the thread started
  EXPECT_NE(setupThread, std::this_thread::get_id());
  EXPECT_EQ(fake::CallsStartingWith("StartThread").size(), 1u);
  // From another thread the writes wait for the window's thread.
  EXPECT_FALSE(FinishShown());
  EXPECT_EQ(fake::TheWorld().window.controls[kProgressBar].width, 0);
  EXPECT_TRUE(fake::PumpWindowThread());
  EXPECT_EQ(Widths(), (std::vector<int>{35, 70, 105, 140, 175, 210, 250}));
  EXPECT_TRUE(FinishShown());
  EXPECT_EQ(GetControlProperty(kProgressBar, ControlProperty::Width), 250);
}

TEST_F(InstallSequence, AnEndFromTheWorkerKeepsTheInstallDirectory) {
  InitializeWizardState();  // the exit hook has not run yet
  installDir = Text(kDir.c_str());
  fake::TheWorld().diskFull = true;  // the grid control's file cannot be written
  EXPECT_THROW(StartInstallWorker(), fake::ProcessEnded);
  EXPECT_EQ(fake::TheWorld().calls.back(), "EndProcess 0");
  EXPECT_STREQ(installDir.c_str(), kDir.c_str());  // the worker may still read it
}

TEST_F(InstallSequence, AWorkerThatCannotBeStartedInstallsNothing) {
  fake::TheWorld().threadStartFails = true;
  StartInstallWorker();
  EXPECT_TRUE(installWorkerStarted);
  EXPECT_TRUE(fake::CallsStartingWith("InitializeCom").empty());
  EXPECT_FALSE(fake::PumpWindowThread());
  EXPECT_FALSE(FinishShown());
}

}  // namespace
