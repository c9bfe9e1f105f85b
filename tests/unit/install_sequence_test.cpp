// The install sequence on the fake machine: the order of its steps, the
// service decision, the texts it passes, the progress bar, what it leaves on
// disk, and the worker thread that runs it.
#include "install/install_sequence.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "install/installed_files.h"
#include "payload/payload_store.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "ui/window_layer.h"

namespace {

const std::string kDir = "C:\\Program Files\\Corvane软件\\";
const std::string kSystem = "C:\\windows\\system32\\";
const std::string kDesktop = "C:\\Users\\Public\\Desktop\\";  // the all-users desktop
const std::string kMenuFolder =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Firebird 2.1 (Win32)";
const char kServer[] = "FirebirdServerDefaultInstance";
const char kGuardian[] = "FirebirdGuardianDefaultInstance";
const char kGridClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const std::string kDriverValue =
    "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\\Driver";
const std::string kSetupValue =
    "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\\Setup";
const std::string kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const std::string kCountsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup";
// The programs' temporary folder: its name from the fake's random bytes 16 to 31 (the
// journal's folder took 0 to 15).
const std::string kProgramTemp = "C:\\windows\\Temp\\CorvaneSetup-101112131415161718191a1b1c1d1e1f";
const std::string kTemp = kProgramTemp + "\\";
const std::string kSetupLine = "\"" + kTemp + "zj.exe\" /silent";
const std::string kScriptLine =
    "\"" + kSystem + "cmd.exe\" /d /v:off /c \"\"" + kTemp + "az.cmd\"\"";
const std::string kRegsvrLine =
    "\"" + kSystem + "regsvr32.exe\" /s \"" + kSystem + "FlexCell.ocx\"";

// The value of a variable in a started program's environment ("A=1|B=2|").
std::string Variable(const std::string& environment, const std::string& name) {
  size_t start = environment.find("|" + name + "=");
  if (environment.rfind(name + "=", 0) == 0) start = std::string::npos - 1;  // the first one
  size_t value = start == std::string::npos - 1 ? name.size() + 1
                 : start == std::string::npos   ? std::string::npos
                                                : start + name.size() + 2;
  if (value == std::string::npos) return "";
  return environment.substr(value, environment.find('|', value) - value);
}

std::string Bytes(ByteArrayConstant payload) {
  return std::string(reinterpret_cast<const char*>(PayloadData(payload)), PayloadLength(payload));
}

// The steps the sequence took, in order, read from the fake's call record:
// "running? S" and "stop S" for the services (with "stop control S" when the
// control was sent), "write P", "run LINE show=N", "copy A -> B", "delete P",
// "check P" (a system folder's file compared with its payload), "mkdir P",
// "temp folder P" (one only administrators may change), "label P LEVEL",
// "rmdir P", "extract" for the archive's own files and folders, "link ...",
// "probe CLASS", "count FILE=N" for a shared file's count, "entry" for the
// values of the uninstall entry, "width W", "finish shown", and the COM calls.
std::vector<std::string> Steps() {
  const std::string appFolder = kDir + "Corvane房产中介系统";
  std::vector<std::string> steps;
  std::string managerAccess;
  auto add = [&](const std::string& step) {
    if ((step == "extract" || step == "entry") && !steps.empty() && steps.back() == step) return;
    steps.push_back(step);
  };
  auto after = [](const std::string& call, const std::string& prefix, std::string* rest) {
    if (call.rfind(prefix, 0) != 0) return false;
    *rest = call.substr(prefix.size());
    return true;
  };
  for (const std::string& call : fake::TheWorld().calls) {
    std::string rest;
    // The journal's own folder, file and registry value are no step.
    if (call.find("CorvaneJournal-") != std::string::npos ||
        call.find("SOFTWARE\\CorvaneSetup") != std::string::npos) {
      continue;
    }
    if (call == "InitializeCom" || call == "UninitializeCom") {
      add(call);
    } else if (after(call, "OpenServiceManager ", &rest)) {
      managerAccess = rest;
    } else if (after(call, "OpenServiceByName ", &rest)) {
      std::string name = rest.substr(0, rest.find(' '));
      add((managerAccess == "2" ? "running? " : "stop ") + name);
    } else if (after(call, "SendStopControl ", &rest)) {
      add("stop control " + rest);
    } else if (after(call, "CreateForWrite ", &rest) || after(call, "MakeDirectory ", &rest) ||
               after(call, "CreateAdminOnlyFile ", &rest) || after(call, "MakeFolderWithRights ", &rest)) {
      if (call[0] == 'M' && call[4] == 'F') rest = rest.substr(0, rest.rfind(' '));  // its rights
      bool removalsOwn = rest.rfind(appFolder + "\\Uninstall", 0) == 0;
      if (rest.rfind(appFolder + "\\", 0) == 0 && !removalsOwn) {
        add("extract");
      } else {
        add((call[0] == 'C' ? "write " : "mkdir ") + rest);
      }
    } else if (after(call, "MakeAdminOnlyFolder ", &rest)) {
      add("temp folder " + rest);
    } else if (after(call, "WriteLabel ", &rest)) {
      add("label " + rest);
    } else if (after(call, "OpenForRead ", &rest)) {
      if (rest.rfind(kSystem, 0) == 0) add("check " + rest);
    } else if (after(call, "StartProcess ", &rest)) {
      add("run " + rest);
    } else if (after(call, "StartProgram ", &rest)) {
      add("run " + rest.substr(rest.find(" | ") + 3));
    } else if (after(call, "CopyFile ", &rest)) {
      add("copy " + rest);
    } else if (after(call, "RemoveFile ", &rest) || after(call, "DeleteHeldFile ", &rest)) {
      add("delete " + rest);
    } else if (after(call, "RemoveEmptyDirectory ", &rest)) {
      add("rmdir " + rest);
    } else if (after(call, "WriteShellLink ", &rest)) {
      add("link " + rest);
    } else if (after(call, "ReadMachineRegistryText ", &rest)) {
      add("registry? " + rest);
    } else if (after(call, "WriteMachineRegistryNumber Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs ", &rest)) {
      add("count " + rest);
    } else if (call.find("CurrentVersion\\Uninstall\\CorvaneSetup ") != std::string::npos &&
               call.rfind("WriteMachineRegistry", 0) == 0) {
      add("entry");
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
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));  // and this thread the window's
    installDir = Text(kDir.c_str());
    fake::World& world = fake::TheWorld();
    // The server's setup installs and starts both services and leaves its
    // start-menu folder behind.
    world.programEffects[kTemp + "zj.exe"] = [this](const std::string& line) {
      setupLines.push_back(line);
      setupSawWorkerStarted = installWorkerStarted;
      setupThread = std::this_thread::get_id();
      for (const char* name : {kServer, kGuardian}) fake::TheWorld().services[name].state = 4;
      fake::AddFile(kMenuFolder + "\\Firebird Server Manager.lnk", "link");
      fake::AddFile(kMenuFolder + "\\Documentation\\Firebird 2.1 Documentation.lnk", "link");
    };
    // The command interpreter runs the driver script: it finds the driver
    // already in the system folder, copies the one of its current folder
    // there once more, and registers it under the Windows folder that its
    // environment names.
    world.programEffects[kSystem + "cmd.exe"] = [this](const std::string& line) {
      scriptLines.push_back(line);
      fake::Node* driver = fake::Find(kSystem + "OdbcFb.dll");
      scriptFoundDriver = driver && driver->data == Bytes(PayloadOdbcDriver);
      const fake::ProcessRecord& cmd = fake::TheWorld().processes.back();
      if (fake::Node* local = fake::Find(cmd.workingDirectory + "\\odbcFB.dll")) {
        fake::Find(kSystem + "OdbcFb.dll")->data = local->data;
      }
      std::string windir = Variable(cmd.environment, "windir");
      fake::TheWorld().registry[kDriverValue] = windir + "\\system32\\odbcFb.dll";
      fake::TheWorld().registry[kSetupValue] = windir + "\\system32\\odbcFb.dll";
    };
    // regsvr32 registers the class from the system folder's copy, and with
    // /u takes the registration back.
    world.programEffects[kSystem + "regsvr32.exe"] = [](const std::string& line) {
      if (fake::Find(kSystem + "FlexCell.ocx")) {
        fake::TheWorld().comClasses[kGridClass].registered = line.find(" /u ") == std::string::npos;
      }
    };
    world.comClasses[kGridClass].registered = false;
    world.calls.clear();
    CloseInstallLog();  // every run writes a log of its own
  }

  std::vector<std::string> setupLines;
  std::vector<std::string> scriptLines;
  bool setupSawWorkerStarted = false;
  std::thread::id setupThread;
  bool scriptFoundDriver = false;
};

TEST_F(InstallSequence, OnAFreshMachineRunsEveryStepInOrder) {
  RunInstallWorker();
  const std::string menu = kMenuFolder;
  std::vector<std::string> expected = {
      "registry? " + kEntryKey + " InstallLocation",  // no installation in another folder
      "InitializeCom",
      "mkdir C:\\Program Files\\Corvane软件",  // only administrators may change it: no label
      // Made and held from the start until the record is written: nobody can
      // rename or replace what the uninstaller will trust.
      "mkdir " + kDir + "Corvane房产中介系统",
      "mkdir " + kDir + "Corvane房产中介系统\\Uninstall",
      "temp folder " + kProgramTemp,
      std::string("running? ") + kServer,
      std::string("running? ") + kGuardian,
      std::string("running? ") + kServer,  // one that runs is journaled before it is stopped
      std::string("stop ") + kServer,
      "stop control (null)",  // not installed: the control fails on the missing handle
      std::string("running? ") + kGuardian,
      std::string("stop ") + kGuardian,
      "stop control (null)",
      "write " + kTemp + "zj.exe",
      "width 35",
      "run " + kSetupLine + " show=1",
      std::string("running? ") + kServer,  // the setup is judged by the services it started
      std::string("running? ") + kGuardian,
      "width 70",
      "delete " + kTemp + "zj.exe",
      "write " + kTemp + "OdbcFb.dll",
      "write " + kTemp + "az.cmd",
      "copy " + kTemp + "OdbcFb.dll -> " + kSystem + "OdbcFb.dll",
      "width 105",
  };
  // What the script is about to write, remembered first so that a failure
  // can put it back.
  const char* const driverValues[] = {"",         "UsageCount", "Driver",        "Setup",   "FileExtns",
                                      "APILevel", "ConnectFunctions", "FileUsage", "DriverODBCVer", "SQLLevel"};
  for (const char* value : driverValues) expected.push_back("registry? " + kDriverKey + " " + value);
  expected.push_back("run " + kScriptLine + " show=1");
  // What the script made of them, so that an undo gives back only what is
  // still as it left it.
  for (const char* value : driverValues) expected.push_back("registry? " + kDriverKey + " " + value);
  for (const std::string& step : std::vector<std::string>{
      "check " + kSystem + "OdbcFb.dll",
      "registry? SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver Driver",
      "registry? SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver Setup",
      "width 140",
      "delete " + kTemp + "OdbcFb.dll",
      "delete " + kTemp + "az.cmd",
      "write " + kTemp + "zwj.zip",
      "width 175",
      "extract",
      "width 210",
      "delete " + kTemp + "zwj.zip",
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
      "check " + kSystem + "FlexCell.ocx",
      "run " + kRegsvrLine + " show=0",
      std::string("probe ") + kGridClass,  // registered for real?
      // Last, once everything else succeeded: what the removal needs.
      "write " + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe",
      "registry? " + kCountsKey + " " + kSystem + "OdbcFb.dll",  // the count as it was
      "count " + kSystem + "OdbcFb.dll=1",
      "check " + kSystem + "FlexCell.ocx",  // the grid control is ours by its bytes
      "registry? " + kCountsKey + " " + kSystem + "FlexCell.ocx",
      "count " + kSystem + "FlexCell.ocx=1",
      "write " + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat",
  }) {
    expected.push_back(step);
  }
  const char* const entryValues[] = {"DisplayName",  "DisplayVersion", "Publisher",     "InstallLocation",
                                     "DisplayIcon",  "UninstallString", "QuietUninstallString",
                                     "EstimatedSize", "InstallDate",    "NoModify",      "NoRepair", "Comments"};
  for (const char* value : entryValues) expected.push_back("registry? " + kEntryKey + " " + value);
  expected.push_back("entry");
  for (const std::string& step : std::vector<std::string>{
      "rmdir " + kProgramTemp,
      "width 250",
      "UninitializeCom",
      "finish shown",
  }) {
    expected.push_back(step);
  }
  EXPECT_EQ(Steps(), expected);
  EXPECT_TRUE(scriptFoundDriver);
  EXPECT_EQ(fake::TheWorld().openServiceHandles, 0);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
}

TEST_F(InstallSequence, LeavesTheInstallationAndNoTemporaryFiles) {
  RunInstallWorker();
  for (const std::string& gone :
       {kTemp + "zj.exe", kTemp + "OdbcFb.dll", kTemp + "az.cmd", kTemp + "zwj.zip",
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
  };
  for (const Row& row : rows) {
    SetUp();
    fake::World& world = fake::TheWorld();
    world.userIsAdmin = row.admin;
    if (row.server) world.services[kServer].state = row.server;
    if (row.guardian) world.services[kGuardian].state = row.guardian;
    // The server's own start-menu folder: it goes when this run ran the
    // server's setup, and stays with a server that was there before.
    fake::AddFile(kMenuFolder + "\\old.lnk", "link");
    RunInstallWorker();

    std::vector<std::string> steps = Steps();
    std::vector<std::string> head(steps.begin() + 6, steps.begin() + 8);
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
      auto setupWrite = std::find(steps.begin(), steps.end(), "write " + kTemp + "zj.exe");
      EXPECT_LT(guardianStop - steps.begin(), setupWrite - steps.begin()) << row.name;
      EXPECT_NE(setupWrite, steps.end()) << row.name;
      EXPECT_EQ(setupLines, std::vector<std::string>{kSetupLine}) << row.name;
      EXPECT_EQ(Widths(), (std::vector<int>{35, 70, 105, 140, 175, 210, 250})) << row.name;
    } else {
      EXPECT_TRUE(stops.empty()) << row.name;
      EXPECT_TRUE(setupLines.empty()) << row.name;
      EXPECT_TRUE(fake::CallsStartingWith("CreateForWrite " + kTemp + "zj.exe").empty());
      EXPECT_EQ(Widths(), (std::vector<int>{70, 105, 140, 175, 210, 250})) << row.name;
    }
    if (row.server) {
      EXPECT_EQ(world.services[kServer].stopRequests, row.serverStops) << row.name;
    }
    if (row.guardian) {
      EXPECT_EQ(world.services[kGuardian].stopRequests, row.guardianStops) << row.name;
    }
    EXPECT_EQ(world.openServiceHandles, 0) << row.name;
    EXPECT_EQ(fake::Find(kMenuFolder) == nullptr, row.setupRuns) << row.name;
    EXPECT_EQ(fake::Find(kTemp + "zj.exe"), nullptr) << row.name;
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
  RunInstallWorker();
  EXPECT_FALSE(plantedRan);
  const auto& processes = fake::TheWorld().processes;
  ASSERT_EQ(processes.size(), 3u);
  EXPECT_EQ(processes[0].commandLine, kSetupLine);
  EXPECT_EQ(processes[0].program, kTemp + "zj.exe");
  EXPECT_EQ(processes[1].commandLine, kScriptLine);
  EXPECT_EQ(processes[1].program, kSystem + "cmd.exe");
  EXPECT_EQ(processes[2].program, kSystem + "regsvr32.exe");
  // Never the installer's own folder, where anybody may have left a DLL, nor
  // the install folder the user chose: the programs' own folder.
  EXPECT_EQ(processes[0].workingDirectory, kProgramTemp);
  EXPECT_EQ(processes[2].workingDirectory, "C:\\windows\\system32");
  // The driver script copies "odbcFB.dll" of its current directory into the
  // system folder: it runs where the real driver was just written, not beside
  // the installer, where anybody may have left a file of that name.
  EXPECT_EQ(processes[1].workingDirectory, kProgramTemp);
}

// A file turns up at path right when the installation makes it there (the
// programs' folder is new, so nothing can lie there before): its making fails.
void AppearsAtItsMaking(const std::string& path) {
  fake::TheWorld().afterCall = [path](const std::string& call) {
    if (call == "CreateAdminOnlyFile " + path) fake::AddFile(path, "x");
  };
}

// Runs the sequence, which must end the program; returns its exit code.
int RunUntilTheEnd() {
  try {
    RunInstallWorker();
  } catch (const fake::ProcessEnded& ended) {
    return ended.exitCode;
  }
  ADD_FAILURE() << "the sequence reached its end";
  return -1;
}

// The text of the log of the last run, read from the fake disk.
std::string LogText() {
  fake::Node* log = fake::Find(InstallLogPath().c_str());
  return log ? log->data : std::string();
}

TEST_F(InstallSequence, EveryFailingStepStopsTheInstallationAndSaysSo) {
  fake::World& world = fake::TheWorld();
  const std::string app = kDir + "Corvane房产中介系统\\Corvane房产中介系统.exe";
  struct Row {
    const char* name;
    std::function<void()> arrange;
    const char* what;     // a piece of the box's first sentence
    const char* reason;   // a piece of the reason
    int barWidth;         // the width the bar keeps
    std::string notRun;   // a call of a later step that must not happen
  } rows[] = {
      {"COM cannot be entered", [&] { world.comFails = true; }, "COM", "原因：错误 0x8001010E\r\n", 0,
       "MakeDirectory"},
      {"install directory is a file", [&] { fake::AddFile("C:\\Program Files\\Corvane软件", "x"); },
       "安装目录不能使用", "是一个文件", 0, "OpenServiceManager"},
      // The reason is the creation's own, not that of the check after it.
      {"install directory cannot be made", [&] { fake::Find("C:\\Program Files")->denyCreate = true; },
       "安装目录不能使用", "错误 5：拒绝访问。", 0, "OpenServiceManager"},
      // The journal is written before anything changes: without it, nothing does.
      {"full disk", [&] { world.diskFull = true; }, "无法开始安装",
       "错误 112：磁盘空间不足。", 0, "MakeDirectory"},
      {"server setup cannot start", [&] { world.programStartErrors[kTemp + "zj.exe"] = 193; },
       "数据库服务器的安装程序 zj.exe 无法启动", "错误 193", 35, "CreateAdminOnlyFile " + kTemp + "OdbcFb.dll"},
      {"server setup installs nothing",
       [&] {
         world.programEffects.erase(kTemp + "zj.exe");
         world.programExitCodes[kTemp + "zj.exe"] = 3;
       },
       "数据库服务器没有安装成功", "退出代码 3", 35, "CreateAdminOnlyFile " + kTemp + "OdbcFb.dll"},
      {"no rights to see the services",
       [&] {
         world.userIsAdmin = false;
       },
       "数据库服务器没有安装成功", "60 秒", 35, "CreateAdminOnlyFile " + kTemp + "OdbcFb.dll"},
      {"driver cannot be made", [&] { AppearsAtItsMaking(kTemp + "OdbcFb.dll"); },
       "ODBC 驱动程序 OdbcFb.dll", "错误 80", 70, "CopyFile"},
      {"script cannot be made", [&] { AppearsAtItsMaking(kTemp + "az.cmd"); },
       "注册脚本 az.cmd", "错误 80", 70, "CopyFile"},
      {"driver copy fails", [&] { fake::Find(kSystem)->denyCreate = true; },
       "复制到系统目录", "错误 5：拒绝访问。", 70, "StartProgram " + kSystem + "cmd.exe"},
      {"script cannot start", [&] { world.programStartErrors[kSystem + "cmd.exe"] = 2; },
       "注册脚本 az.cmd 无法启动", "错误 2", 105, "CreateAdminOnlyFile " + kTemp + "zwj.zip"},
      {"script fails", [&] { world.programExitCodes[kSystem + "cmd.exe"] = 1; },
       "ODBC 驱动没有注册成功", "az.cmd 的退出代码为 1", 105,
       "CreateAdminOnlyFile " + kTemp + "zwj.zip"},
      {"script leaves no driver value", [&] { world.programEffects.erase(kSystem + "cmd.exe"); },
       "ODBC 驱动没有注册成功", "Driver", 105, "CreateAdminOnlyFile " + kTemp + "zwj.zip"},
      {"archive cannot be made", [&] { AppearsAtItsMaking(kTemp + "zwj.zip"); },
       "压缩包 zwj.zip", "错误 80", 140, "OpenForRead " + kTemp + "zwj.zip"},
      // A folder where the archive has a file: the write refuses it.
      {"a folder in the way of extraction",
       [&] { fake::AddDirectory(kDir + "Corvane房产中介系统\\说明.txt"); },
       "无法解压应用程序文件", "原因：文件 Corvane房产中介系统/说明.txt：错误 5：拒绝访问。", 175,
       "WriteShellLink"},
      // Started since the installation began: nothing of it is replaced.
      {"the application runs",
       [&] {
         fake::AddFile(app, "running");
         fake::Find(app)->heldByOtherProcess = true;
         fake::Find(app)->heldBy = "Corvane房产中介系统";
       },
       "无法替换应用程序文件",
       "原因：Corvane房产中介系统 正在运行（Corvane房产中介系统）。请关闭它后再安装。", 140,
       "CreateForWrite " + kTemp + "zwj.zip"},
      {"no desktop folder", [&] { world.specialFolders.erase(25); }, "快捷方式",
       "原因：找不到桌面文件夹。", 210, "ClassIdFromText"},
      {"no desktop", [&] { world.nodes.erase("C:\\Users\\Public\\Desktop"); }, "快捷方式",
       "错误 3", 210, "ClassIdFromText"},
      {"grid control cannot be written", [&] { fake::AddFile("C:\\Setup\\FlexCell.ocx", "x", 0x21); },
       "写出文件错误！", "错误 5：拒绝访问。", 210, "StartProgram " + kSystem + "regsvr32.exe"},
      {"regsvr32 fails", [&] { world.programExitCodes[kSystem + "regsvr32.exe"] = 5; },
       "表格控件 FlexCell.ocx 没有注册成功", "regsvr32 的退出代码为 5", 210, "ShowControl 完成打开"},
  };
  for (const Row& row : rows) {
    SetUp();
    row.arrange();
    EXPECT_EQ(RunUntilTheEnd(), 1) << row.name;
    ASSERT_EQ(world.messageBoxes.size(), 1u) << row.name;
    const fake::MessageBoxRecord& box = world.messageBoxes[0];
    EXPECT_NE(box.text.find(row.what), std::string::npos) << row.name << ": " << box.text;
    EXPECT_NE(box.text.find(std::string("原因：")), std::string::npos) << row.name;
    EXPECT_NE(box.text.find(row.reason), std::string::npos) << row.name << ": " << box.text;
    EXPECT_NE(box.text.find("安装未完成"), std::string::npos) << row.name;
    EXPECT_NE(box.text.find(InstallLogPath().c_str()), std::string::npos) << row.name;
    EXPECT_EQ(box.caption, "安装失败") << row.name;
    EXPECT_TRUE(box.owned) << row.name;  // the wizard cannot be used or closed behind it
    EXPECT_EQ(box.style, 0x10u) << row.name;  // error icon; owned, so application-modal
    std::vector<int> widths = Widths();
    EXPECT_EQ(widths.empty() ? 0 : widths.back(), row.barWidth) << row.name;
    EXPECT_FALSE(FinishShown()) << row.name;
    EXPECT_TRUE(fake::CallsStartingWith(row.notRun).empty()) << row.name << ": " << row.notRun;
    if (!world.diskFull) {
      std::string log = LogText();
      EXPECT_NE(log.find(row.what), std::string::npos) << row.name << ": " << log;
      EXPECT_NE(log.find("结果：安装失败，退出代码 1"), std::string::npos) << row.name;
      EXPECT_NE(box.text.find("详细经过记录在安装日志中"), std::string::npos) << row.name;
    } else {
      // The log lies on the full disk too: the box does not send the user to
      // a log that misses the lines that matter.
      EXPECT_EQ(box.text.find("详细经过记录在安装日志中"), std::string::npos) << box.text;
      EXPECT_NE(box.text.find("安装日志没有写完整（错误 112：磁盘空间不足。）"), std::string::npos)
          << box.text;
    }
    EXPECT_EQ(world.calls.back(), "EndProcess 1") << row.name;
  }
}

TEST_F(InstallSequence, AFailedInstallationTakesItsTemporaryFilesAway) {
  fake::TheWorld().programExitCodes[kSystem + "cmd.exe"] = 1;
  EXPECT_EQ(RunUntilTheEnd(), 1);
  for (const char* name : {"zj.exe", "OdbcFb.dll", "az.cmd", "zwj.zip"}) {
    EXPECT_EQ(fake::Find(kTemp + name), nullptr) << name;
    EXPECT_EQ(fake::Find(kDir + name), nullptr) << name;
  }
  EXPECT_EQ(fake::Find(kProgramTemp), nullptr);
  // What was done is undone: the driver copied into the system folder too.
  EXPECT_EQ(fake::Find(kSystem + "OdbcFb.dll"), nullptr);
}

TEST_F(InstallSequence, TheWaitForTheServicesFollowsTheirState) {
  // After the setup ended, the services are as a row says; the clock runs
  // as the installation pauses between its queries.
  struct Row {
    const char* name;
    uint32_t state;          // both services right after the setup; 0: not installed
    uint32_t exitCode;       // their dwWin32ExitCode
    uint32_t runningAfter;   // milliseconds after the setup until both run; 0: never
    bool installs;
    uint32_t longestWait;    // the installation waited less than this
    const char* reason;      // a piece of the box's reason, when it fails
  } rows[] = {
      {"running at once", 4, 0, 0, true, 1000, ""},
      {"starting, up after 20 s", 2, 0, 20000, true, 21000, ""},
      {"starting on a slow PC, up after 10 minutes", 2, 0, 600000, true, 601000, ""},
      {"starting and never up", 2, 0, 0, false, 15 * 60000 + 1000, "15 分钟"},
      {"stopped without an error, never started", 1, 1077, 0, false, 61000, "60 秒"},
      {"stopped with an error: at once", 1, 1067, 0, false, 1000, "已停止（错误 1067"},
      {"not installed: at once", 0, 0, 0, false, 1000, "没有安装"},
  };
  for (const Row& row : rows) {
    SetUp();
    fake::World& world = fake::TheWorld();
    uint32_t runningAt = 0;
    world.programEffects[kTemp + "zj.exe"] = [&](const std::string&) {
      for (const char* name : {kServer, kGuardian}) {
        if (row.state) world.services[name] = fake::Service{row.state, row.exitCode, true, 0};
      }
      if (row.state == 4) return;
      if (row.runningAfter) runningAt = world.clock + 1500 + row.runningAfter;  // the program takes 1.5 s
    };
    world.clockHook = [&] {
      if (runningAt && world.clock >= runningAt) {
        for (const char* name : {kServer, kGuardian}) world.services[name].state = 4;
      }
    };
    if (row.installs) {
      RunInstallWorker();
      EXPECT_TRUE(FinishShown()) << row.name;
    } else {
      EXPECT_EQ(RunUntilTheEnd(), 1) << row.name;
      ASSERT_EQ(world.messageBoxes.size(), 1u) << row.name;
      EXPECT_NE(world.messageBoxes[0].text.find(row.reason), std::string::npos)
          << row.name << ": " << world.messageBoxes[0].text;
      EXPECT_NE(world.messageBoxes[0].text.find(kServer), std::string::npos) << row.name;
    }
    uint32_t paused = 0;  // polled, not slept
    for (const std::string& call : fake::CallsStartingWith("Pause ")) {
      paused += static_cast<uint32_t>(std::stoul(call.substr(6)));
    }
    EXPECT_LT(paused, row.longestWait) << row.name;
    // A wait the user notices is named on the status line.
    bool told = LogText().find("等待数据库服务启动：") != std::string::npos;
    EXPECT_EQ(told, paused >= 5000) << row.name;
    world.clockHook = nullptr;
  }
}

TEST_F(InstallSequence, TheLogTellsWhatEachStepDid) {
  fake::AddFile("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log", "an earlier run");
  RunInstallWorker();
  // Named by date and time, never over an earlier log.
  EXPECT_EQ(fake::Find("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log")->data,
            "an earlier run");
  fake::Node* log = fake::Find("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507-2.log");
  ASSERT_NE(log, nullptr);
  const std::string& text = log->data;
  for (const std::string& piece : {
           std::string("安装程序：C:\\Setup\\CorvaneSetup.exe（2 字节）\r\n"),
           std::string("安装程序版本：") + CORVANE_VERSION + "\r\n",
           std::string("Windows 版本：10.0.19045\r\n"),
           std::string("开始时间：2026-12-13 09:05:07\r\n"),
           "安装目录：" + kDir + "\r\n",
           std::string("请求停止服务 FirebirdServerDefaultInstance：未请求（服务未安装、无法打开或不接受停止）\r\n"),
           "启动 " + kSetupLine + "（工作目录 " + kProgramTemp + "，环境由安装程序设定）\r\n",
           std::string("已结束，退出代码 0，用时 1.5 秒\r\n"),
           "启动 " + kScriptLine + "（工作目录 " + kProgramTemp + "，环境由安装程序设定）\r\n",
           "复制 " + kTemp + "OdbcFb.dll 到 " + kSystem + "OdbcFb.dll：成功\r\n",
           "Driver 值（" + kSystem + "odbcFb.dll）：成功\r\n",
           "Setup 值（" + kSystem + "odbcFb.dll）：成功\r\n",
           "核对 " + kSystem + "OdbcFb.dll 与安装程序中的文件：成功\r\n",
           "解压 " + kTemp + "zwj.zip 到 " + kDir + "：结果 1（成功）\r\n",
           // regsvr32 as every program: its folder, its exit code and its time
           "启动 " + kRegsvrLine + "（工作目录 C:\\windows\\system32，环境由安装程序设定）\r\n",
           std::string("—— 安装表格控件\r\n"),
           std::string("结果：安装完成，退出代码 0\r\n"),
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // Every line ends with CR LF and starts with the time since the start.
  EXPECT_EQ(text.find("\n", 0), text.find("\r\n", 0) + 1);
  EXPECT_NE(text.find("\r\n[    1.500] "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(InstallSequence, ALogThatCannotBeWrittenFailsNothing) {
  fake::TheWorld().nodes.erase("C:\\users\\user\\Temp");
  RunInstallWorker();
  EXPECT_TRUE(FinishShown());
  EXPECT_STREQ(InstallLogPath().c_str(), "");
  SetUp();
  fake::TheWorld().nodes.erase("C:\\users\\user\\Temp");
  fake::TheWorld().programExitCodes[kSystem + "cmd.exe"] = 1;
  EXPECT_EQ(RunUntilTheEnd(), 1);
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find("安装日志无法写出"), std::string::npos);
}

TEST_F(InstallSequence, AGridControlAlreadyRegisteredGoesStraightTo250) {
  // Somebody else's control: neither installed nor counted as ours.
  fake::TheWorld().comClasses[kGridClass].registered = true;
  RunInstallWorker();
  std::vector<std::string> steps;
  for (const std::string& step : Steps()) {
    if (step.rfind("registry? ", 0) != 0) steps.push_back(step);  // the journal's reads
  }
  auto probe = std::find(steps.begin(), steps.end(), std::string("probe ") + kGridClass);
  ASSERT_NE(probe, steps.end());
  EXPECT_EQ(std::vector<std::string>(probe, steps.end()),
            (std::vector<std::string>{std::string("probe ") + kGridClass,
                                      "write " + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe",
                                      "count " + kSystem + "OdbcFb.dll=1",
                                      // Somebody else's control? It is, by its bytes.
                                      "check " + kSystem + "FlexCell.ocx",
                                      "write " + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat", "entry",
                                      "rmdir " + kProgramTemp, "width 250", "UninitializeCom",
                                      "finish shown"}));
}

TEST_F(InstallSequence, WithoutTheStartMenuFolderNothingElseIsRemoved) {
  // No such folder: nothing to do. No all-users programs folder at all: the
  // bare name would be relative to the installer's folder, and is refused.
  for (const char* name : {kServer, kGuardian}) fake::TheWorld().services[name].state = 4;
  fake::TheWorld().specialFolders.erase(23);
  fake::AddFile("C:\\Setup\\Firebird 2.1 (Win32)\\mine.txt", "keep");
  RunInstallWorker();
  EXPECT_NE(fake::Find("C:\\Setup\\Firebird 2.1 (Win32)\\mine.txt"), nullptr);
  EXPECT_TRUE(fake::CallsStartingWith("RemoveEmptyDirectory C:\\Setup").empty());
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
  fake::TheWorld().diskFull = true;
  EXPECT_THROW(StartInstallWorker(), fake::ProcessEnded);
  EXPECT_EQ(fake::TheWorld().calls.back(), "EndProcess 1");
  EXPECT_STREQ(installDir.c_str(), kDir.c_str());  // the worker may still read it
}

// The worker's failure box is shown on the window's thread, owned by the
// wizard, and the program ends with 1 even when the user closes the wizard
// while the box is up.
TEST_F(InstallSequence, TheWorkersFailureBoxBelongsToTheWizardAndEndsWithOne) {
  fake::World& w = fake::TheWorld();
  w.programExitCodes[kSystem + "cmd.exe"] = 1;
  w.messageBoxShown = [] { DestroyWizardWindow(); };  // Esc or 关闭 meanwhile
  int exitCode = -1;
  try {
    StartInstallWorker();  // the fake's worker thread, which is not the window's
  } catch (const fake::ProcessEnded& ended) {
    exitCode = ended.exitCode;
  }
  EXPECT_EQ(exitCode, 1);
  ASSERT_EQ(w.messageBoxes.size(), 1u);
  EXPECT_TRUE(w.messageBoxes[0].owned);
  EXPECT_EQ(fake::CallsStartingWith("SendToWindowThread").size(), 1u);
}

TEST_F(InstallSequence, AWorkerThatCannotBeStartedInstallsNothingAndEndsWithOneAfterABox) {
  fake::TheWorld().threadStartFails = true;
  int exitCode = -1;
  try {
    StartInstallWorker();
  } catch (const fake::ProcessEnded& ended) {
    exitCode = ended.exitCode;
  }
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(installWorkerStarted);
  EXPECT_TRUE(fake::CallsStartingWith("InitializeCom").empty());
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find("无法开始安装。\r\n\r\n原因：错误 8："),
            std::string::npos);
  EXPECT_FALSE(FinishShown());
}

// The record an installation left beside its uninstaller, line by line.
std::vector<RecordLine> RecordLines() {
  std::vector<RecordLine> lines;
  fake::Node* record = fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat");
  if (!record) return lines;
  bool read = ReadRecordText(record->data.c_str(), [](const RecordLine& line, void* context) {
    static_cast<std::vector<RecordLine>*>(context)->push_back(line);
  }, &lines);
  EXPECT_TRUE(read);
  return lines;
}

const std::string kCounts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
const std::string kEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup\\";

TEST_F(InstallSequence, TheRecordListsExactlyTheArchivesFilesAsTheyLieOnDisk) {
  RunInstallWorker();
  ASSERT_TRUE(FinishShown());
  fake::Node* uninstaller = fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe");
  ASSERT_NE(uninstaller, nullptr);
  EXPECT_EQ(uninstaller->data, Bytes(PayloadUninstaller));
  std::vector<std::string> files, folders, shared;
  for (const RecordLine& line : RecordLines()) {
    if (line.kind == RecordKind::File) {
      files.push_back(line.path.c_str());
      EXPECT_EQ(JudgeInstalledFile(Text(kDir.c_str()), line), FileFate::Remove) << line.path.c_str();
    } else if (line.kind == RecordKind::Folder) {
      folders.push_back(line.path.c_str());
      fake::Node* node = fake::Find(kDir + line.path.c_str());
      EXPECT_TRUE(node && node->directory) << line.path.c_str();
    } else {
      shared.push_back(RecordLineText(line).c_str());
    }
  }
  // Every file below the application folder, and nothing else.
  std::vector<std::string> onDisk;
  const std::string app = kDir + "Corvane房产中介系统";
  for (const auto& node : fake::TheWorld().nodes) {
    std::string name = node.first.substr(node.first.find_last_of('\\') + 1);
    bool ours = name == "Uninstall.exe" || name == "Uninstall.dat";  // the removal's own
    if (!node.second.directory && node.first.rfind(app + "\\", 0) == 0 && !ours) {
      onDisk.push_back(node.first.substr(kDir.size()));
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(onDisk.begin(), onDisk.end());
  EXPECT_EQ(files, onDisk);
  EXPECT_EQ(folders.front(), "Corvane房产中介系统");
  EXPECT_EQ(shared, (std::vector<std::string>{
                        "S 0 " + kSystem + "OdbcFb.dll\r\n",
                        "K 0 SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\r\n",
                        "S 0 " + kSystem + "FlexCell.ocx\r\n"}));
  fake::World& world = fake::TheWorld();
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"], 1u);
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "FlexCell.ocx"], 1u);
  EXPECT_EQ(world.registry[kEntry + "InstallLocation"], "C:\\Program Files\\Corvane软件");
  EXPECT_EQ(world.registry[kEntry + "QuietUninstallString"], "\"" + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe\" /S");
  EXPECT_GT(world.registryNumbers[kEntry + "EstimatedSize"], 0u);
}

TEST_F(InstallSequence, WhatWasThereBeforeTheFirstInstallationStaysMarkedThroughASecondOne) {
  fake::World& world = fake::TheWorld();
  fake::AddFile(kSystem + "OdbcFb.dll", "an older driver of another program");
  world.registry["SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\\Driver"] = "x";
  RunInstallWorker();
  ASSERT_TRUE(FinishShown());
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"], 2u);  // theirs, then ours
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "FlexCell.ocx"], 1u);
  // Installed again over itself: the record says we count both already,
  // and what was there before stays marked so.
  CloseInstallLog();
  RunInstallWorker();
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"], 2u);
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "FlexCell.ocx"], 1u);
  std::vector<std::string> shared;
  for (const RecordLine& line : RecordLines()) {
    if (line.kind == RecordKind::SharedFile || line.kind == RecordKind::SharedKey) {
      shared.push_back(RecordLineText(line).c_str());
    }
  }
  EXPECT_EQ(shared, (std::vector<std::string>{
                        "S 1 " + kSystem + "OdbcFb.dll\r\n",
                        "K 1 SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\r\n",
                        "S 0 " + kSystem + "FlexCell.ocx\r\n"}));
}

TEST_F(InstallSequence, AFailedInstallationIsNeitherListedNorCounted) {
  // Each row fails at a late step, after the counts or the uninstaller were
  // written: the undo takes them back.
  struct Row {
    const char* name;
    std::function<void()> arrange;
    const char* what;  // the step that failed, in the box
  } rows[] = {
      {"the driver script fails", [] { fake::TheWorld().programExitCodes[kSystem + "cmd.exe"] = 1; },
       "ODBC 驱动没有注册成功"},
      {"the entry cannot be written",
       [] {
         fake::TheWorld().registryWriteError = 5;
         fake::TheWorld().registryFailingKey = kEntryKey;
       },
       "无法在 Windows 的程序列表中登记本程序"},
  };
  for (const Row& row : rows) {
    SetUp();
    row.arrange();
    EXPECT_EQ(RunUntilTheEnd(), 1) << row.name;
    fake::World& world = fake::TheWorld();
    ASSERT_EQ(world.messageBoxes.size(), 1u) << row.name;
    EXPECT_NE(world.messageBoxes[0].text.find(row.what), std::string::npos) << row.name;
    EXPECT_NE(world.messageBoxes[0].text.find("已恢复到安装前的状态"), std::string::npos) << row.name;
    EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey.c_str())) << row.name;
    EXPECT_TRUE(world.registryNumbers.empty()) << row.name;
    EXPECT_EQ(fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe"), nullptr) << row.name;
  }
}

std::vector<std::string> statuses;
void NoteStatus(const char* text) { statuses.push_back(text); }

TEST_F(InstallSequence, TheStatusNamesEachStepAndTheWizardShowsTheLast) {
  statuses.clear();
  InstallRequest request = {&installDir, Text("C:\\Setup"), nullptr, platform::kShowHide,
                            {nullptr, NoteStatus}};
  InstallFailure failure;
  ASSERT_TRUE(RunInstallSequence(request, &failure));
  EXPECT_EQ(statuses, (std::vector<std::string>{"正在创建安装目录…", "正在安装数据库服务器…",
                                                "正在注册数据库驱动…", "正在解压应用程序文件…",
                                                "正在创建快捷方式…", "正在注册表格控件…",
                                                "正在登记卸载信息…", "安装完成"}));
  // The texts the fit check measures hold every one shown.
  std::vector<std::string> listed(kInstallStatusTexts, kInstallStatusTexts + kInstallStatusTextCount);
  for (const std::string& shown : statuses) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), shown), listed.end()) << shown;
  }
  // In the wizard, the line keeps naming the step that failed.
  SetUp();
  fake::TheWorld().programExitCodes[kSystem + "cmd.exe"] = 1;
  EXPECT_EQ(RunUntilTheEnd(), 1);
  EXPECT_EQ(fake::TheWorld().window.controls[kStatusLabel].text, "正在注册数据库驱动…");
  SetUp();
  RunInstallWorker();
  EXPECT_EQ(fake::TheWorld().window.controls[kStatusLabel].text, "安装完成");
}

// Makes the record of the installation in kDir say that relative (below
// kDir) was installed holding bytes.
void RecordAs(const std::string& relative, const std::string& bytes) {
  fake::Node* record = fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat");
  ASSERT_NE(record, nullptr);
  RecordLine line;
  line.kind = RecordKind::File;
  line.path = Text(relative.c_str());
  line.size = bytes.size();
  line.crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  std::string text = RecordLineText(line).c_str();
  std::string& data = record->data;
  size_t at = data.find(" " + relative + "\r\n");
  if (at == std::string::npos) {
    data += text;
    return;
  }
  size_t start = data.rfind("\n", at) + 1;
  data.replace(start, at + relative.size() + 3 - start, text);
}

TEST_F(InstallSequence, OneRuleSaysWhoseAFileIsOverAnEarlierInstallation) {
  const std::string app = "Corvane房产中介系统\\";
  struct Row {
    const char* name;
    std::string file;  // below kDir
    std::function<void(fake::Node* file)> arrange;  // after the first installation
    enum { kKept, kReplaced, kGone } outcome;
  } rows[] = {
      {"data changed since (the record tells)", app + "Config.ini",
       [](fake::Node* f) { f->data += "; edited"; }, Row::kKept},
      {"data changed, no record", app + "DATA.FDB",
       [](fake::Node* f) {
         f->data += "rows of a day";
         fake::TheWorld().nodes.erase(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat");
       },
       Row::kKept},
      {"data changed, a record that cannot be read whole", app + "DATA.FDB",
       [](fake::Node* f) {
         f->data += "rows of a day";
         fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat")->data.resize(60);
       },
       Row::kKept},
      {"data as an older version installed it", app + "DATA.FDB",
       [&](fake::Node* f) {
         f->data = "the older version's empty database";
         RecordAs(app + "DATA.FDB", f->data);
       },
       Row::kReplaced},
      {"data as installed, read-only", app + "Config.ini",
       [&](fake::Node* f) {
         f->data = "[Database]\r\nPath=OLD.FDB\r\n";
         f->attributes = 0x21;
         RecordAs(app + "Config.ini", f->data);
       },
       Row::kReplaced},
      {"program damaged", app + "Corvane房产中介系统.exe", [](fake::Node* f) { f->data = "MZ damaged"; },
       Row::kReplaced},
      {"program replaced by another, no record", app + "Corvane房产中介系统.exe",
       [](fake::Node* f) {
         f->data = "MZ somebody else's";
         fake::TheWorld().nodes.erase(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat");
       },
       Row::kReplaced},
      {"program read-only and changed", app + "Corvane房产中介系统.exe",
       [](fake::Node* f) {
         f->data = "MZ other";
         f->attributes = 0x21;
       },
       Row::kReplaced},
      {"missing", app + "说明.txt", [](fake::Node*) { fake::TheWorld().nodes.erase(kDir + "Corvane房产中介系统\\说明.txt"); },
       Row::kReplaced},
      {"no longer shipped, as installed", app + "old.dll",
       [&](fake::Node*) {
         fake::AddFile(kDir + app + "old.dll", "MZ old");
         RecordAs(app + "old.dll", "MZ old");
       },
       Row::kGone},
      {"no longer shipped, changed since", app + "notes.txt",
       [&](fake::Node*) {
         fake::AddFile(kDir + app + "notes.txt", "the user's notes");
         RecordAs(app + "notes.txt", "the file as shipped");
       },
       Row::kKept},
  };
  for (const Row& row : rows) {
    SetUp();
    RunInstallWorker();
    ASSERT_TRUE(FinishShown()) << row.name;
    CloseInstallLog();
    std::string shipped = fake::Find(kDir + row.file) ? fake::Find(kDir + row.file)->data : "";
    row.arrange(fake::Find(kDir + row.file));
    std::string arranged = fake::Find(kDir + row.file) ? fake::Find(kDir + row.file)->data : "";
    fake::TheWorld().calls.clear();
    RunInstallWorker();
    EXPECT_TRUE(FinishShown()) << row.name;
    fake::Node* after = fake::Find(kDir + row.file);
    switch (row.outcome) {
      case Row::kKept:
        ASSERT_NE(after, nullptr) << row.name;
        EXPECT_EQ(after->data, arranged) << row.name;
        EXPECT_NE(LogText().find("保留（" ), std::string::npos) << row.name;
        EXPECT_NE(LogText().find(kDir + row.file), std::string::npos) << row.name;
        break;
      case Row::kReplaced:
        ASSERT_NE(after, nullptr) << row.name;
        EXPECT_EQ(after->data, shipped) << row.name;
        EXPECT_EQ(after->attributes & 1u, 0u) << row.name;
        break;
      case Row::kGone:
        EXPECT_EQ(after, nullptr) << row.name;
        break;
    }
    // The new record describes the disk: a kept file is the user's from now
    // on (its removal keeps it), a replaced one is ours again.
    for (const RecordLine& line : RecordLines()) {
      if (std::string(line.path.c_str()) != row.file) continue;
      FileFate fate = JudgeInstalledFile(Text(kDir.c_str()), line);
      EXPECT_EQ(fate == FileFate::Remove, row.outcome == Row::kReplaced) << row.name;
    }
    // Nothing the journal set aside stays behind.
    for (const auto& node : fake::TheWorld().nodes) {
      EXPECT_EQ(node.first.find("CorvaneJournal-"), std::string::npos) << row.name << ": " << node.first;
    }
  }
}

TEST_F(InstallSequence, ASilentInstallationOverARunningApplicationChangesNothing) {
  RunInstallWorker();
  CloseInstallLog();
  fake::World& world = fake::TheWorld();
  world.mutexes.clear();
  fake::Node* program = fake::Find(kDir + "Corvane房产中介系统\\Corvane房产中介系统.exe");
  program->heldByOtherProcess = true;
  program->heldBy = "Corvane房产中介系统";
  world.calls.clear();
  fake::AddDirectory("C:\\logs");
  EXPECT_EQ(RunWizard("/S /LOG=C:\\logs\\again.log"), 1);
  EXPECT_TRUE(world.messageBoxes.empty());
  for (const char* call : {"CreateForWrite ", "CreateNewFile ", "RemoveFile ", "MakeDirectory "}) {
    EXPECT_TRUE(fake::CallsStartingWith(call + kDir).empty()) << call;
  }
  EXPECT_TRUE(fake::CallsStartingWith("OpenServiceManager").empty());
  fake::Node* log = fake::Find("C:\\logs\\again.log");
  ASSERT_NE(log, nullptr);
  EXPECT_NE(log->data.find("Corvane房产中介系统 正在运行（Corvane房产中介系统）。安装没有进行，退出代码 1"),
            std::string::npos);
}

TEST_F(InstallSequence, TheUninstallerAndItsRecordAreAdministratorsAloneToChangeAndEveryonesToRun) {
  // Another account may add to the install folder: what it extracts inherits
  // that, but the elevated uninstaller and the record it trusts do not.
  fake::AddDirectory(kDir);
  fake::Find(kDir)->othersMayWrite = true;
  RunInstallWorker();
  ASSERT_TRUE(FinishShown());
  EXPECT_TRUE(fake::Find(kDir + "Corvane房产中介系统\\说明.txt")->othersMayWrite);
  for (const char* name : {"Uninstall.exe", "Uninstall.dat"}) {
    fake::Node* node = fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\" + name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_FALSE(node->othersMayWrite) << name;
    // Every user may read and run them: the list of installed programs opens
    // the uninstaller unelevated to start it and ask for elevation.
    EXPECT_TRUE(node->usersMayRun) << name;
  }
  EXPECT_EQ(fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe")->data, Bytes(PayloadUninstaller));
}

}  // namespace

namespace {

// The wizard closed while a program of the installation runs: the worker
// stops at its next step and undoes everything; a failure that came first
// still ends with 1 and the box.
TEST_F(InstallSequence, AWizardClosedDuringTheInstallationUndoesItAndAFailureStillEndsWithOne) {
  struct Row {
    const char* name;
    std::string program;  // the program during which the wizard is closed
    uint32_t exitCode;    // that program's exit code
    int processExit;      // -1: the worker returns (the wizard's own way out, 0)
  } rows[] = {
      {"closed while the server's setup runs", kTemp + "zj.exe", 0, -1},
      {"closed while the grid control is registered", kSystem + "regsvr32.exe", 0, -1},
      {"closed as the driver script fails", kSystem + "cmd.exe", 1, 1},
  };
  for (const Row& row : rows) {
    SetUp();
    fake::World& world = fake::TheWorld();
    fake::ProgramEffect effect = world.programEffects[row.program];
    world.programEffects[row.program] = [effect](const std::string& line) {
      if (effect) effect(line);
      SetInstallCancelled(true);  // Esc on the window's thread meanwhile
    };
    world.programExitCodes[row.program] = row.exitCode;
    int exitCode = -1;
    try {
      RunInstallWorker();
    } catch (const fake::ProcessEnded& ended) {
      exitCode = ended.exitCode;
    }
    EXPECT_EQ(exitCode, row.processExit) << row.name;
    EXPECT_EQ(world.messageBoxes.size(), row.processExit == 1 ? 1u : 0u) << row.name;
    EXPECT_FALSE(FinishShown()) << row.name;
    // Undone: nothing of ours on the machine, but the server.
    EXPECT_EQ(fake::Find(kDir), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "OdbcFb.dll"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "FlexCell.ocx"), nullptr) << row.name;
    EXPECT_FALSE(platform::MachineRegistryKeyExists(kDriverKey.c_str())) << row.name;
    EXPECT_FALSE(world.comClasses[kGridClass].registered) << row.name;
    EXPECT_EQ(world.services[kServer].state, 4u) << row.name;
    std::string log = LogText();
    EXPECT_NE(log.find("已恢复到安装前的状态"), std::string::npos) << row.name;
    SetInstallCancelled(false);
  }
}

TEST_F(InstallSequence, AWizardClosedWhoseUndoCannotFinishEndsWithOneAndABox) {
  fake::World& world = fake::TheWorld();
  const std::string program = kDir + "Corvane房产中介系统\\Corvane房产中介系统.exe";
  fake::ProgramEffect effect = world.programEffects[kSystem + "regsvr32.exe"];
  world.programEffects[kSystem + "regsvr32.exe"] = [effect, program](const std::string& line) {
    if (effect) effect(line);
    fake::Find(program)->heldByOtherProcess = true;  // the application, started meanwhile
    fake::TheWorld().window.exists = false;          // Esc, and the window has gone
    SetInstallCancelled(true);
  };
  int exitCode = -1;
  try {
    RunInstallWorker();
  } catch (const fake::ProcessEnded& ended) {
    exitCode = ended.exitCode;
  }
  SetInstallCancelled(false);
  EXPECT_EQ(exitCode, 1);
  ASSERT_EQ(world.messageBoxes.size(), 1u);
  EXPECT_FALSE(world.messageBoxes[0].owned);  // the wizard is gone: the box stands alone
  EXPECT_NE(world.messageBoxes[0].text.find("没有能全部撤销"), std::string::npos) << world.messageBoxes[0].text;
  EXPECT_NE(world.messageBoxes[0].text.find(program), std::string::npos) << world.messageBoxes[0].text;
}

}  // namespace
