// The uninstaller on the fake machine: an installation made by the install
// sequence, then changed as a day of work changes it, then removed.
#include "app/uninstaller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "platform/dialogs.h"
#include "platform/fake/fake.h"
#include "platform/registry.h"
#include "tests/unit/uninstaller_copy.h"
#include "ui/window_layer.h"

namespace {

const std::string kDir = "C:\\Program Files\\Corvane软件\\";
const std::string kApp = kDir + "Corvane房产中介系统\\";
const std::string kSystem = "C:\\windows\\system32\\";
const std::string kShortcut = "C:\\Users\\Public\\Desktop\\Corvane房产中介系统.lnk";  // all users'
const std::string kCounts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
const char kEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup";
const char kDriverKey[] = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const char kGridClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";

class Uninstaller : public ::testing::Test {
 protected:
  void SetUp() override { Install(); }
  void TearDown() override { SetLogKind(kInstallLogKind); }  // the installer's, for the tests after

  // A machine with a finished installation into kDir, the installer ended;
  // before arranges the machine as it was before the installation.
  void Install(const std::function<void()>& before = nullptr) {
    fake::Reset();
    if (before) before();
    ASSERT_EQ(RunWizard(), 0);
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
    installDir = Text(kDir.c_str());
    fake::World& world = fake::TheWorld();
    // The server's setup runs from the programs' temporary folder, named by
    // the fake's first random bytes.
    world.programEffects["C:\\windows\\Temp\\CorvaneSetup-101112131415161718191a1b1c1d1e1f\\zj.exe"] =
        [](const std::string&) {
      for (const char* name : {"FirebirdServerDefaultInstance", "FirebirdGuardianDefaultInstance"}) {
        fake::TheWorld().services[name].state = 4;
      }
    };
    // The command interpreter runs the driver script, which registers the
    // driver in the system folder.
    world.programEffects[kSystem + "cmd.exe"] = [](const std::string&) {
      fake::TheWorld().registry[std::string(kDriverKey) + "\\Driver"] = kSystem + "odbcFb.dll";
      fake::TheWorld().registry[std::string(kDriverKey) + "\\Setup"] = kSystem + "odbcFb.dll";
    };
    world.programEffects[kSystem + "regsvr32.exe"] = [](const std::string& line) {
      bool unregister = line.find(" /u ") != std::string::npos;
      regsvr32Lines.push_back(line);
      fake::TheWorld().comClasses[kGridClass].registered = !unregister;
      if (unregister) gridFileThereAtUnregistration = fake::Find(kSystem + "FlexCell.ocx") != nullptr;
    };
    world.comClasses[kGridClass].registered = false;
    regsvr32Lines.clear();
    CloseInstallLog();
    RunInstallWorker();
    ASSERT_TRUE(world.window.controls[kFinishButton].visible);
    CloseInstallLog();
    // The installer has ended: its mutex is gone; the uninstaller runs from
    // the install directory.
    world.mutexes.clear();
    world.modulePath = kApp + "Uninstall\\Uninstall.exe";
    RunUninstallerCopies();
    world.calls.clear();
    world.messageBoxes.clear();
    regsvr32Lines.clear();
  }

  // The text of the log of the last run.
  std::string LogText() {
    for (const auto& node : fake::TheWorld().nodes) {
      if (node.first.find("CorvaneUninstall-") != std::string::npos && !node.second.directory &&
          node.first.find("\\Temp\\CorvaneUninstall-") == std::string::npos) {
        return node.second.data;
      }
    }
    fake::Node* named = fake::Find("C:\\logs\\u.log");
    return named ? named->data : std::string();
  }

  static std::vector<std::string> regsvr32Lines;
  static bool gridFileThereAtUnregistration;
};

std::vector<std::string> Uninstaller::regsvr32Lines;
bool Uninstaller::gridFileThereAtUnregistration = false;

bool There(const std::string& path) { return fake::Find(path) != nullptr; }

TEST_F(Uninstaller, RemovesWhatWasInstalledAndKeepsWhatTheUserChangedOrMade) {
  // A day of work: the database grew, the settings were edited in place
  // (same size), a backup and a note were made.
  fake::Node* data = fake::Find(kApp + "DATA.FDB");
  ASSERT_NE(data, nullptr);
  data->data += "new rows";
  std::string& settings = fake::Find(kApp + "Config.ini")->data;
  settings[settings.size() - 3] = '7';
  fake::AddFile(kApp + "备份\\DATA-20260301.fbk", "backup");
  fake::AddFile(kApp + "我的笔记.txt", "note");
  fake::AddDirectory("C:\\logs");

  EXPECT_EQ(RunUninstaller("/S /LOG=C:\\logs\\u.log"), 0);
  fake::World& world = fake::TheWorld();
  EXPECT_TRUE(world.messageBoxes.empty());  // silent
  for (const char* gone : {"Corvane房产中介系统.exe", "说明.txt", "SECURITY.FDB"}) {
    EXPECT_FALSE(There(kApp + gone)) << gone;
  }
  for (const char* kept : {"DATA.FDB", "Config.ini", "备份\\DATA-20260301.fbk", "我的笔记.txt"}) {
    EXPECT_TRUE(There(kApp + kept)) << kept;
  }
  EXPECT_EQ(fake::Find(kApp + "DATA.FDB")->data.substr(fake::Find(kApp + "DATA.FDB")->data.size() - 8),
            "new rows");
  EXPECT_FALSE(There(kShortcut));
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey));
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kDriverKey));
  EXPECT_TRUE(world.registryNumbers.empty());  // both counts released
  EXPECT_FALSE(There(kSystem + "OdbcFb.dll"));
  EXPECT_FALSE(There(kSystem + "FlexCell.ocx"));
  EXPECT_FALSE(world.comClasses[kGridClass].registered);
  ASSERT_EQ(regsvr32Lines.size(), 1u);
  EXPECT_EQ(regsvr32Lines[0], "\"" + kSystem + "regsvr32.exe\" /s /u \"" + kSystem + "FlexCell.ocx\"");
  EXPECT_TRUE(gridFileThereAtUnregistration);  // unregistered before it went
  // The services of the database server were never touched.
  EXPECT_TRUE(fake::CallsStartingWith("OpenServiceManager").empty());
  EXPECT_EQ(world.services["FirebirdServerDefaultInstance"].state, 4u);
  // The install directory holds the application folder with the kept files
  // only: record and uninstaller are gone, the uninstaller into a folder
  // only administrators can write, deleted at the next start.
  EXPECT_FALSE(There(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat"));
  EXPECT_FALSE(There(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe"));
  ASSERT_EQ(world.removedAtRestart.size(), 2u);
  const std::string moved = world.removedAtRestart[0];
  EXPECT_EQ(moved.rfind("C:\\windows\\Temp\\CorvaneUninstall-", 0), 0u) << moved;
  EXPECT_EQ(moved.substr(moved.size() - 14), "\\Uninstall.exe");
  EXPECT_EQ(world.removedAtRestart[1], moved.substr(0, moved.size() - 14));
  EXPECT_FALSE(fake::Find(world.removedAtRestart[1])->othersMayWrite);
  EXPECT_EQ(fake::CallsStartingWith("MakeAdminOnlyFolder " + world.removedAtRestart[1]).size(), 1u);
  std::string log = LogText();
  EXPECT_NE(log.find("保留的文件：4 个"), std::string::npos) << log;
  EXPECT_NE(log.find(kApp + "我的笔记.txt"), std::string::npos);
  EXPECT_NE(log.find("数据库服务器没有卸载"), std::string::npos);
  EXPECT_NE(log.find("结果：卸载完成，退出代码 0"), std::string::npos);
}

TEST_F(Uninstaller, AnUntouchedInstallationLeavesNothingBehind) {
  // Started in the install directory, which it must not hold as its own.
  fake::TheWorld().currentDirectory = kDir.substr(0, kDir.size() - 1);
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_EQ(fake::TheWorld().currentDirectory, "C:\\windows");
  EXPECT_FALSE(There("C:\\Program Files\\Corvane软件"));
  EXPECT_TRUE(There("C:\\Program Files"));
}

TEST_F(Uninstaller, TheBoxesAskFirstAndNameWhatWasKept) {
  fake::AddFile(kApp + "我的笔记.txt", "note");
  fake::TheWorld().messageBoxAnswers = {platform::kIdYes, platform::kIdOk};
  EXPECT_EQ(RunUninstaller(""), 0);
  const auto& boxes = fake::TheWorld().messageBoxes;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("数据库、配置和您自己的文件会保留"), std::string::npos);
  EXPECT_EQ(boxes[0].style & 0xF, 0x4u);  // Yes and No
  EXPECT_NE(boxes[1].text.find("已保留在 " + kDir), std::string::npos);
  EXPECT_NE(boxes[1].text.find("    Corvane房产中介系统\\我的笔记.txt\r\n"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("数据库服务器 Firebird 没有卸载"), std::string::npos);
}

// The progress window and the boxes, in the order the user sees them.
std::vector<std::string> WhatTheUserSaw() {
  std::vector<std::string> seen;
  for (const std::string& call : fake::TheWorld().calls) {
    if (call.rfind("ProgressWindow", 0) == 0 || call.rfind("MessageBox", 0) == 0) seen.push_back(call);
  }
  return seen;
}

TEST_F(Uninstaller, TheProgressWindowNamesEachStepAndClosesBeforeAnyBoxAfterIt) {
  const std::string open = "ProgressWindow open 卸载 Corvane房产中介系统 | 正在卸载 Corvane房产中介系统，请稍候…";
  const std::string box = "MessageBox 卸载 Corvane房产中介系统";
  const std::vector<std::string> steps = {
      "ProgressWindow 0 正在读取安装记录…",   "ProgressWindow 5 正在删除应用程序文件…",
      "ProgressWindow 45 正在删除桌面快捷方式…", "ProgressWindow 50 正在注销共享组件…",
      "ProgressWindow 85 正在删除卸载信息…",   "ProgressWindow 95 正在删除卸载程序…",
      "ProgressWindow 100 卸载完成"};
  auto upTo = [&](size_t count) { return std::vector<std::string>(steps.begin(), steps.begin() + count); };
  auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Row {
    const char* name;
    const char* arguments;
    std::function<void()> arrange;
    int exitCode;
    std::vector<std::string> seen;
  } rows[] = {
      {"removed", "", [] {}, 0, concat(concat({box, open}, upTo(7)), {"ProgressWindow close", box})},
      // A count that cannot be written stops the removal in its fourth step.
      {"a failed step", "", [] { fake::TheWorld().registryWriteError = 5; }, 1,
       concat(concat({box, open}, upTo(4)), {"ProgressWindow close", box})},
      {"silent", "/S", [] {}, 0, {}},
      // Without its window the removal goes on; the log says why nothing showed.
      {"no window", "/LOG=C:\\logs\\u.log",
       [] {
         fake::TheWorld().progressWindowOpens = false;
         fake::AddDirectory("C:\\logs");
       },
       0, {box, open, box}},
  };
  for (const Row& row : rows) {
    Install();
    row.arrange();
    fake::TheWorld().messageBoxAnswers = {platform::kIdYes, platform::kIdOk};
    EXPECT_EQ(RunUninstaller(row.arguments), row.exitCode) << row.name;
    EXPECT_EQ(WhatTheUserSaw(), row.seen) << row.name;
  }
  EXPECT_NE(LogText().find("无法显示卸载进度窗口；卸载照常进行"), std::string::npos);
}

TEST_F(Uninstaller, TheEntryGoesOnlyWhenItListsThisInstallation) {
  // A later installation into another folder takes the one entry over; the
  // removal of the earlier one leaves it listed.
  const std::string location = std::string(kEntryKey) + "\\InstallLocation";
  struct Row {
    const char* name;
    std::string installLocation;  // "" removes the value
    bool entryStays;
  } rows[] = {
      {"this installation", kDir.substr(0, kDir.size() - 1), false},
      {"this installation, other case", "c:\\program files\\Corvane软件", false},
      {"no place named", "", false},
      {"a later installation elsewhere", "D:\\Corvane软件", true},
  };
  for (const Row& row : rows) {
    Install();
    fake::World& world = fake::TheWorld();
    if (row.installLocation.empty()) {
      world.registry.erase(location);
    } else {
      world.registry[location] = row.installLocation;
    }
    EXPECT_EQ(RunUninstaller("/S"), 0) << row.name;
    EXPECT_FALSE(There(kApp + "说明.txt")) << row.name;
    EXPECT_EQ(platform::MachineRegistryKeyExists(kEntryKey), row.entryStays) << row.name;
    if (row.entryStays) {
      EXPECT_EQ(world.registry[location], row.installLocation) << row.name;
    }
  }
}

TEST_F(Uninstaller, WithoutDllDirectoriesItRunsOnlyFromAFolderOnlyAdministratorsMayChange) {
  // It runs elevated from its folder: on a Windows without
  // SetDefaultDllDirectories a DLL planted there would run with its rights.
  struct Row {
    const char* name;
    bool dllDirectories;
    bool othersMayWrite;  // the uninstaller's folder
    const char* arguments;
    int exitCode;
    bool refused;
  } rows[] = {
      {"a folder others may change, no update", false, true, "", 1, true},
      {"a folder others may change, no update, silent", false, true, "/S /LOG=C:\\logs\\u.log", 1, true},
      {"an administrators' folder, no update", false, false, "/S /LOG=C:\\logs\\u.log", 0, false},
      {"a folder others may change, with the update", true, true, "/S /LOG=C:\\logs\\u.log", 0, false},
  };
  for (const Row& row : rows) {
    Install();
    fake::World& world = fake::TheWorld();
    world.dllDirectoriesAvailable = row.dllDirectories;
    fake::Find(kApp + "Uninstall")->othersMayWrite = row.othersMayWrite;
    fake::AddDirectory("C:\\logs");
    world.messageBoxAnswers = {platform::kIdOk};
    EXPECT_EQ(RunUninstaller(row.arguments), row.exitCode) << row.name;
    EXPECT_EQ(There(kApp + "说明.txt"), row.refused) << row.name;
    std::string said = row.arguments[0] ? LogText()
                       : world.messageBoxes.empty() ? std::string() : world.messageBoxes[0].text;
    EXPECT_EQ(said.find("KB2533623") != std::string::npos, row.refused) << row.name << ": " << said;
  }
}

TEST_F(Uninstaller, SharedFilesThatWereThereBeforeOrAreStillUsedStay) {
  struct Row {
    const char* name;
    std::function<void()> before;  // the machine before the installation
    bool driverStays, keyStays;
    bool driverCounted;            // a count remains
    uint32_t driverCount;
  } rows[] = {
      {"ours alone", [] {}, false, false, false, 0},
      {"the driver and its key were there before",
       [] {
         fake::AddFile(kSystem + "OdbcFb.dll", "theirs");
         fake::TheWorld().registry[std::string(kDriverKey) + "\\Driver"] = "theirs";
       },
       true, true, true, 1},
      {"another program counts the driver",
       [] {
         fake::AddFile(kSystem + "OdbcFb.dll", "theirs");
         fake::TheWorld().registryNumbers[kCounts + kSystem + "OdbcFb.dll"] = 1;
       },
       true, true, true, 1},  // the key goes with the driver's last user
  };
  for (const Row& row : rows) {
    Install(row.before);
    EXPECT_EQ(RunUninstaller("/S"), 0) << row.name;
    fake::World& world = fake::TheWorld();
    EXPECT_EQ(There(kSystem + "OdbcFb.dll"), row.driverStays) << row.name;
    EXPECT_EQ(platform::MachineRegistryKeyExists(kDriverKey), row.keyStays) << row.name;
    auto count = world.registryNumbers.find(kCounts + kSystem + "OdbcFb.dll");
    EXPECT_EQ(count != world.registryNumbers.end(), row.driverCounted) << row.name;
    if (row.driverCounted && count != world.registryNumbers.end()) {
      EXPECT_EQ(count->second, row.driverCount) << row.name;
    }
    EXPECT_FALSE(There(kSystem + "FlexCell.ocx")) << row.name;  // the grid control was ours
  }
}

TEST_F(Uninstaller, AShortcutThatOpensSomethingElseStays) {
  fake::AddFile(kShortcut, "shell link to D:\\Other\\other.exe");
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_TRUE(There(kShortcut));
}

TEST_F(Uninstaller, NothingIsDeletedOnTheUsersOwnDesktopWhereverItLeads) {
  // An earlier version's shortcut on the user's own desktop, and the user's
  // desktop pointed (as their registry may) at a folder of the system's,
  // where a link of that name names our program: neither is touched.
  const std::string own = "C:\\users\\user\\Desktop\\Corvane房产中介系统.lnk";
  const std::string elsewhere = kSystem + "Corvane房产中介系统.lnk";
  const std::string ours = "shell link to " + kApp + "Corvane房产中介系统.exe";
  fake::AddFile(own, ours);
  fake::AddFile(elsewhere, ours);
  ASSERT_TRUE(There(kShortcut));
  for (const std::string& desktop : {std::string("C:\\users\\user\\Desktop"), kSystem}) {
    fake::TheWorld().specialFolders[0] = desktop;
    EXPECT_EQ(RunUninstaller("/S"), 0) << desktop;
    EXPECT_TRUE(There(own)) << desktop;
    EXPECT_TRUE(There(elsewhere)) << desktop;
    EXPECT_FALSE(There(kShortcut)) << desktop;  // the all-users one, ours, went
    Install();
    fake::AddFile(own, ours);
    fake::AddFile(elsewhere, ours);
  }
}

TEST_F(Uninstaller, WhileTheApplicationRunsNothingIsRemoved) {
  fake::Node* program = fake::Find(kApp + "Corvane房产中介系统.exe");
  program->heldByOtherProcess = true;
  program->heldBy = "Corvane房产中介系统";
  EXPECT_EQ(RunUninstaller("/S"), 1);
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
  EXPECT_TRUE(There(kApp + "说明.txt"));
  // The copy that did nothing went with its folder as soon as it had ended.
  for (const auto& node : fake::TheWorld().nodes) {
    EXPECT_EQ(node.first.find("C:\\windows\\Temp\\CorvaneUninstall-"), std::string::npos) << node.first;
  }
  EXPECT_TRUE(fake::TheWorld().removedAtRestart.empty());
  EXPECT_TRUE(There(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat"));
  EXPECT_TRUE(platform::MachineRegistryKeyExists(kEntryKey));
  // With boxes: Yes to the question, then the program is named; Retry
  // while it still runs, Cancel at last.
  fake::TheWorld().messageBoxAnswers = {platform::kIdYes, platform::kIdRetry, platform::kIdCancel};
  fake::TheWorld().mutexes.clear();
  EXPECT_EQ(RunUninstaller(""), kExitUserCancelled);
  const auto& boxes = fake::TheWorld().messageBoxes;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[1].text.find("正在运行（Corvane房产中介系统）"), std::string::npos) << boxes[1].text;
  EXPECT_EQ(boxes[1].style & 0xF, 0x5u);  // Retry and Cancel
  EXPECT_TRUE(There(kApp + "说明.txt"));
  // Closed before the second Retry: the removal goes on.
  fake::TheWorld().messageBoxAnswers = {platform::kIdYes, platform::kIdRetry, platform::kIdOk};
  fake::TheWorld().messageBoxShown = [program] { program->heldByOtherProcess = false; };
  fake::TheWorld().mutexes.clear();
  EXPECT_EQ(RunUninstaller(""), 0);
  EXPECT_FALSE(There(kApp + "说明.txt"));
}

TEST_F(Uninstaller, ExitCodesSayHowItEnded) {
  struct Row {
    const char* name;
    const char* arguments;
    std::function<void()> arrange;
    int exitCode;
    size_t boxes;
    bool removed;
  } rows[] = {
      {"an unknown option", "/X", [] {}, 2, 1, false},
      {"an unknown option, silently", "/S /X", [] {}, 2, 0, false},
      {"/D= is the installer's", "/D=C:\\x", [] {}, 2, 1, false},
      {"the usage", "/?", [] {}, 0, 1, false},
      {"another installer runs", "/S",
       [] { fake::TheWorld().mutexes.push_back("Global\\CorvaneSetup-Installer"); }, 1618, 0, false},
      {"No to the question", "",
       [] { fake::TheWorld().messageBoxAnswers = {platform::kIdNo}; }, 1602, 1, false},
      {"no record", "/S", [] { fake::TheWorld().nodes.erase(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat"); }, 1, 0, false},
      {"a damaged record", "/S", [] { fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat")->data += "X broken"; }, 1, 0,
       false},
      // Copied somewhere else, it cannot tell which installation is meant.
      {"run from another folder", "/S",
       [] { fake::TheWorld().modulePath = "C:\\users\\Public\\Downloads\\Uninstall.exe"; }, 1, 0,
       false},
      {"removed", "/S", [] {}, 0, 0, true},
  };
  for (const Row& row : rows) {
    Install();
    row.arrange();
    EXPECT_EQ(RunUninstaller(row.arguments), row.exitCode) << row.name;
    EXPECT_EQ(fake::TheWorld().messageBoxes.size(), row.boxes) << row.name;
    EXPECT_EQ(!There(kApp + "说明.txt"), row.removed) << row.name;
  }
}

TEST_F(Uninstaller, AFailedStepStopsWithItsReasonAndARerunFinishesWithoutCountingTwice) {
  // The driver's count is released (another program uses it too), then the
  // grid control's count cannot be written: the step stops the removal with
  // one count already taken.
  fake::World& world = fake::TheWorld();
  world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"] = 2;
  world.afterCall = [](const std::string& call) {
    if (call.find("SharedDLLs " + kSystem + "FlexCell.ocx") != std::string::npos) {
      fake::TheWorld().registryWriteError = 5;
    }
  };
  world.messageBoxAnswers = {platform::kIdYes, platform::kIdOk};
  EXPECT_EQ(RunUninstaller(""), 1);
  world.afterCall = nullptr;
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"], 1u);  // released once already
  const auto& boxes = world.messageBoxes;
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].text.find("失败的步骤：减少共享文件的使用计数\r\n原因：错误 5"), std::string::npos)
      << boxes[1].text;
  EXPECT_NE(boxes[1].text.find("详细经过记录在卸载日志中：\r\nC:\\users\\user\\Temp\\CorvaneUninstall-"),
            std::string::npos);
  // Windows still lists the program, so the removal can be run again.
  EXPECT_TRUE(platform::MachineRegistryKeyExists(kEntryKey));
  EXPECT_TRUE(There(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe"));
  // Run again (and once more, as a user unsure whether it worked): the
  // driver's count is not taken a second time, so the other program keeps
  // its driver and its key.
  world.registryWriteError = 0;
  world.mutexes.clear();
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "OdbcFb.dll"], 1u);
  EXPECT_TRUE(There(kSystem + "OdbcFb.dll"));
  EXPECT_TRUE(platform::MachineRegistryKeyExists(kDriverKey));
  EXPECT_FALSE(There(kSystem + "FlexCell.ocx"));
  EXPECT_EQ(world.registryNumbers.count(kCounts + kSystem + "FlexCell.ocx"), 0u);
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey));
}

TEST_F(Uninstaller, AGridControlAlreadyGoneOrAReadOnlyFileOfOursStopsNothing) {
  // A removal that stopped after the control's file went is run again;
  // an unchanged file of ours was made read-only meanwhile.
  fake::TheWorld().nodes.erase(kSystem + "FlexCell.ocx");
  fake::Find(kApp + "说明.txt")->attributes = 0x21;
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_TRUE(regsvr32Lines.empty());  // nothing left to unregister
  EXPECT_FALSE(There(kApp + "说明.txt"));
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey));
}

// regsvr32 /u fails on the grid control (a library it needs went since): it
// would fail at every try, so it is a warning in the log and the box, and
// the removal goes on to the end, the control's file and count included.
TEST_F(Uninstaller, AnUnregistrationThatFailsIsAWarningNotAStop) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "/S" : "with boxes");
    if (silent) Install();
    fake::World& world = fake::TheWorld();
    world.programExitCodes[kSystem + "regsvr32.exe"] = 5;
    world.messageBoxAnswers = {platform::kIdYes, platform::kIdOk};
    fake::AddDirectory("C:\\logs");
    EXPECT_EQ(RunUninstaller(silent ? "/S /LOG=C:\\logs\\u.log" : "/LOG=C:\\logs\\u.log"), 0);
    EXPECT_EQ(regsvr32Lines.size(), 1u);
    EXPECT_FALSE(There(kSystem + "FlexCell.ocx"));
    EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey));
    const std::string warning = "FlexCell.ocx 没有能注销（regsvr32 的退出代码为 5）";
    EXPECT_NE(LogText().find(warning), std::string::npos);
    if (!silent) {
      ASSERT_FALSE(world.messageBoxes.empty());
      const std::string last = world.messageBoxes.back().text;
      EXPECT_NE(last.find("已经卸载"), std::string::npos) << last;
      EXPECT_NE(last.find(warning), std::string::npos) << last;
    }
  }
}

TEST_F(Uninstaller, ARecordNamingSomethingElseOfTheMachineTouchesNothingOfIt) {
  // An install directory others can write lets them edit the record, and the
  // removal runs with administrator rights.
  fake::AddFile("C:\\windows\\win.ini", "[fonts]\r\n");
  fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat")->data += "F 9 00000000 ..\\..\\windows\\win.ini\r\n";
  EXPECT_EQ(RunUninstaller("/S"), 1);
  EXPECT_TRUE(There("C:\\windows\\win.ini"));
  // Shared lines for a system file and a key that are not ours: counted by
  // Windows at 1, and still never released.
  Install();
  fake::World& world = fake::TheWorld();
  fake::AddFile(kSystem + "kernel32.dll", "MZ");
  world.registryNumbers[kCounts + kSystem + "kernel32.dll"] = 1;
  world.registry["SOFTWARE\\Policies\\Setting"] = "1";
  fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat")->data +=
      "S 0 " + kSystem + "kernel32.dll\r\nK 0 SOFTWARE\\Policies\r\n";
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_TRUE(There(kSystem + "kernel32.dll"));
  EXPECT_EQ(world.registryNumbers[kCounts + kSystem + "kernel32.dll"], 1u);
  EXPECT_TRUE(platform::MachineRegistryKeyExists("SOFTWARE\\Policies"));
  EXPECT_FALSE(There(kSystem + "OdbcFb.dll"));  // ours went as usual
}

}  // namespace

namespace {

TEST_F(Uninstaller, ItRunsFromACopyInAnAdministratorsFolderAndSchedulesNothingInTheInstallFolder) {
  fake::World& world = fake::TheWorld();
  const std::string original = kApp + "Uninstall\\Uninstall.exe";
  const std::string bytes = fake::Find(original)->data;
  // The original started one copy, in a new folder only administrators can
  // change, told the install directory and its own arguments.
  const size_t installers = world.processes.size();
  EXPECT_EQ(RunUninstaller("/S"), 0);
  ASSERT_EQ(world.processes.size(), installers + 2);  // the copy, then regsvr32
  const fake::ProcessRecord& copy = world.processes[installers];
  EXPECT_EQ(copy.program.rfind("C:\\windows\\Temp\\CorvaneUninstall-", 0), 0u) << copy.program;
  EXPECT_NE(copy.commandLine.find(" /FROM=\"" + kDir.substr(0, kDir.size() - 1) + "\" /PARENT="),
            std::string::npos) << copy.commandLine;
  EXPECT_EQ(copy.commandLine.substr(copy.commandLine.size() - 3), " /S");
  const std::string folder = copy.program.substr(0, copy.program.size() - 14);
  EXPECT_EQ(fake::CallsStartingWith("MakeAdminOnlyFolder " + folder).size(), 1u);
  EXPECT_EQ(fake::CallsStartingWith("CreateAdminOnlyFile " + copy.program).size(), 1u);
  // The grid control's regsvr32 ran with that folder as its temporary one.
  EXPECT_NE(world.processes.back().environment.find("TEMP=" + folder), std::string::npos);
  // The original went by its handle, once the copy's removal was done.
  EXPECT_FALSE(There(original));
  EXPECT_EQ(fake::CallsStartingWith("DeleteByHandle " + original).size(), 1u);
  EXPECT_TRUE(fake::CallsStartingWith("RemoveFile " + original).empty());
  // Only the copy and its folder wait for Windows' next start.
  EXPECT_EQ(world.removedAtRestart, (std::vector<std::string>{copy.program, folder}));
  EXPECT_EQ(fake::Find(copy.program)->data, bytes);
  EXPECT_TRUE(fake::CallsStartingWith("TrustOnlyAdministratorsRedirections").size() >= 2u);
  EXPECT_EQ(world.calls[0], "TrustOnlyAdministratorsRedirections");
}

TEST_F(Uninstaller, TheCopyRemovesOnlyAnInstallationWhoseUninstallerLiesWhereItSays) {
  struct Row {
    const char* name;
    std::string from;  // what the copy is told
    int exitCode;
  } rows[] = {
      {"a folder without our uninstaller", "C:\\windows", 1},
      {"the application's folder instead of the install directory", kApp.substr(0, kApp.size() - 1), 1},
      {"the install directory", kDir.substr(0, kDir.size() - 1), 0},
      // Given to the uninstaller in the application's folder, not to a copy.
      {"not a copy", kDir.substr(0, kDir.size() - 1), 2},
  };
  for (const Row& row : rows) {
    Install();
    fake::World& world = fake::TheWorld();
    fake::AddFile("C:\\windows\\Temp\\CorvaneUninstall-x\\Uninstall.exe", fake::Find(kApp + "Uninstall\\Uninstall.exe")->data);
    world.modulePath = row.exitCode == 2 ? kApp + "Uninstall\\Uninstall.exe" : "C:\\windows\\Temp\\CorvaneUninstall-x\\Uninstall.exe";
    std::string arguments = "/FROM=\"" + row.from + "\" /PARENT=7 /S";
    EXPECT_EQ(RunUninstaller(arguments.c_str()), row.exitCode) << row.name;
    EXPECT_EQ(There(kApp + "说明.txt"), row.exitCode != 0) << row.name;
    EXPECT_EQ(There("C:\\windows\\system32\\cmd.exe"), true) << row.name;
  }
}

TEST_F(Uninstaller, AnEntryThatCannotGoKeepsTheRecordAndTheUninstallerAndARerunFinishes) {
  fake::World& world = fake::TheWorld();
  world.afterCall = [](const std::string& call) {
    if (call.find("DeleteMachineRegistryKey Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall") == 0) {
      fake::TheWorld().registryWriteError = 5;
    }
  };
  EXPECT_EQ(RunUninstaller("/S"), 1);
  world.afterCall = nullptr;
  world.registryWriteError = 0;
  EXPECT_TRUE(platform::MachineRegistryKeyExists(kEntryKey));
  EXPECT_TRUE(There(kApp + "Uninstall\\Uninstall.exe"));
  EXPECT_TRUE(There(kApp + "Uninstall\\Uninstall.dat"));
  EXPECT_FALSE(There(kApp + "说明.txt"));
  world.mutexes.clear();
  EXPECT_EQ(RunUninstaller("/S"), 0);
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kEntryKey));
  EXPECT_FALSE(There(kDir));
}

}  // namespace
