// The installer's command line: the parser as one table, and what RunWizard
// does with each kind of command line on the fake machine.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "location/install_path.h"
#include "platform/fake/fake.h"
#include "ui/window_layer.h"
#include "app/path_page.h"

namespace {

TEST(CommandLine, ParsesEachOptionAndRefusesWhatItCannotTake) {
  struct Row {
    const char* arguments;
    bool right;
    bool silent;
    bool help;
    const char* directory;
    const char* log;
    const char* error;  // a piece of the reason, when wrong
  } rows[] = {
      {"", true, false, false, "", "", ""},
      {"   ", true, false, false, "", "", ""},
      {"/S", true, true, false, "", "", ""},
      {"/s", true, true, false, "", "", ""},
      {"  /S  ", true, true, false, "", "", ""},
      {"/?", true, false, true, "", "", ""},
      {"/D=C:\\某 目录\\x", true, false, false, "C:\\某 目录\\x", "", ""},
      {"/S /D=C:\\某 目录\\x", true, true, false, "C:\\某 目录\\x", "", ""},
      {"/s /d=D:\\誠\\软件  ", true, true, false, "D:\\誠\\软件", "", ""},  // trailing blanks go
      {"/S /D=\\\\server\\share\\Corvane", true, true, false, "\\\\server\\share\\Corvane", "", ""},
      {"/S \"/D=C:\\某 目录\\x\"", true, true, false, "C:\\某 目录\\x", "", ""},  // quoted by a launcher
      {"/LOG=C:\\logs\\setup.log /S", true, true, false, "", "C:\\logs\\setup.log", ""},
      {"/log=\"C:\\my logs\\安装.log\" /S", true, true, false, "", "C:\\my logs\\安装.log", ""},
      {"\"/LOG=C:\\a b.log\"", true, false, false, "", "C:\\a b.log", ""},
      {"/D=", false, false, false, "", "", "没有安装目录"},
      {"/D=   ", false, false, false, "", "", "没有安装目录"},
      {"/S /D=Corvane软件", false, true, false, "Corvane软件", "", "完整路径"},
      {"/D=C:Corvane", false, false, false, "C:Corvane", "", "完整路径"},
      {"/D=\\Corvane", false, false, false, "\\Corvane", "", "完整路径"},
      {"/D=C:\\x /S", false, true, false, "C:\\x /S", "", "最后一个选项"},  // /S after /D= still silences
      {"/D=C:\\x/S", false, true, false, "C:\\x/S", "", "最后一个选项"},
      {"/D=C:\\x /?", false, false, false, "C:\\x /?", "", "最后一个选项"},
      {"\"/D=C:\\a b", false, false, false, "", "", "引号没有闭合"},
      {"/S/D=C:\\x", false, true, false, "", "", "未知的选项：/S/D=C:\\x"},  // glued options
      {"/LOG=\"C:\\logs\\x.log /S", false, true, false, "", "", "引号没有闭合"},
      {"/LOG=C:\\x.log/S", false, true, false, "", "C:\\x.log/S", "紧跟着另一个选项"},
      {"/LOG=C:\\x.log/D=C:\\y", false, false, false, "", "C:\\x.log/D=C:\\y", "紧跟着另一个选项"},
      {"/S /?", true, true, true, "", "", ""},
      {"/? /s", true, true, true, "", "", ""},
      {"\"/S\" /X", false, true, false, "", "", "未知的选项：/X"},
      {"/X /S", false, true, false, "", "", "未知的选项：/X"},  // /S after a wrong option too
      {"/Sx", false, false, false, "", "", "未知的选项：/Sx"},
      {"/LOG=", false, false, false, "", "", "没有文件名"},
      {"/X", false, false, false, "", "", "未知的选项：/X"},
      {"/S /quiet", false, true, false, "", "", "未知的选项：/quiet"},
      {"setup", false, false, false, "", "", "未知的选项：setup"},
      {"/SILENT", false, false, false, "", "", "未知的选项：/SILENT"},
  };
  for (const Row& row : rows) {
    CommandLineOptions options;
    EXPECT_EQ(ParseCommandLine(row.arguments, &options), row.right) << row.arguments;
    EXPECT_EQ(options.silent, row.silent) << row.arguments;
    EXPECT_EQ(options.help, row.help) << row.arguments;
    EXPECT_STREQ(options.installDirectory.c_str(), row.directory) << row.arguments;
    EXPECT_STREQ(options.logPath.c_str(), row.log) << row.arguments;
    EXPECT_NE(std::string(options.error.c_str()).find(row.error), std::string::npos)
        << row.arguments << ": " << options.error.c_str();
    EXPECT_EQ(options.error.empty(), row.right) << row.arguments;
  }
}

// A machine on which the whole installation succeeds: the server's setup
// starts both services, the driver script registers the driver, regsvr32 the
// grid control.
void PrepareMachine() {
  fake::Reset();
  CloseInstallLog();
  fake::World& world = fake::TheWorld();
  // The server's setup runs from the programs' temporary folder, named by the
  // fake's first random bytes, wherever the installation goes.
  world.programEffects["C:\\windows\\Temp\\CorvaneSetup-101112131415161718191a1b1c1d1e1f\\zj.exe"] =
      [](const std::string&) {
        for (const char* name :
             {"FirebirdServerDefaultInstance", "FirebirdGuardianDefaultInstance"}) {
          fake::TheWorld().services[name].state = 4;
        }
      };
  world.programEffects["C:\\windows\\system32\\cmd.exe"] = [](const std::string&) {
    for (const char* value : {"Driver", "Setup"}) {
      fake::TheWorld().registry
          [std::string("SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\\") + value] =
          "C:\\windows\\system32\\odbcFb.dll";
    }
  };
  world.programEffects["C:\\windows\\system32\\regsvr32.exe"] = [](const std::string&) {
    fake::TheWorld().comClasses["{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}"].registered = true;
  };
  world.comClasses["{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}"].registered = false;
  world.drives['D'] = fake::Drive{10ull << 30, 5ull << 30};
  world.nodes["D:\\"].directory = true;
  world.nodes["D:\\"].attributes = 0x10;
}

TEST(CommandLine, SilentInstallsWithoutAnyWindowOrBox) {
  PrepareMachine();
  EXPECT_EQ(RunWizard("/S /D=D:\\某 目录\\x"), 0);
  EXPECT_TRUE(fake::CallsStartingWith("CreateWizardWindow").empty());
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
  EXPECT_NE(fake::Find("D:\\某 目录\\x\\Corvane房产中介系统\\Corvane房产中介系统.exe"), nullptr);
  EXPECT_STREQ(installDir.c_str(), "D:\\某 目录\\x\\");
  ASSERT_EQ(fake::TheWorld().processes.size(), 3u);  // setup, script, regsvr32
  for (const fake::ProcessRecord& process : fake::TheWorld().processes) {
    EXPECT_EQ(process.showState, 0) << process.commandLine;  // hidden, the console too
  }
}

TEST(CommandLine, SilentWithoutAPathTakesTheDefaultAndLogsWhereAsked) {
  PrepareMachine();
  EXPECT_EQ(RunWizard("/LOG=C:\\Setup\\安装.log /S"), 0);
  EXPECT_NE(fake::Find("C:\\Program Files\\Corvane软件\\Corvane房产中介系统\\说明.txt"), nullptr);
  fake::Node* log = fake::Find("C:\\Setup\\安装.log");
  ASSERT_NE(log, nullptr);
  EXPECT_NE(log->data.find("结果：安装完成，退出代码 0"), std::string::npos);
}

TEST(CommandLine, AFailedSilentInstallationEndsWithOneAndNoBox) {
  PrepareMachine();
  fake::TheWorld().programExitCodes["C:\\windows\\system32\\cmd.exe"] = 1;
  EXPECT_EQ(RunWizard("/S /LOG=C:\\Setup\\x.log"), 1);
  EXPECT_TRUE(fake::TheWorld().messageBoxes.empty());
  EXPECT_TRUE(fake::CallsStartingWith("CreateWizardWindow").empty());
  EXPECT_NE(fake::Find("C:\\Setup\\x.log")->data.find("az.cmd 的退出代码为 1"), std::string::npos);
}

TEST(CommandLine, HelpAndWrongCommandLinesAnswerWithTheUsage) {
  struct Row {
    const char* arguments;
    int exitCode;
    bool box;             // a box with the usage
    const char* logLine;  // a silent run's only trace, in the default log
  } rows[] = {
      {"/?", 0, true, nullptr},
      {"/X", 2, true, nullptr},
      {"/D=relative", 2, true, nullptr},
      {"/S /X", 2, false, "命令行有误：未知的选项：/X 退出代码 2"},
      {"/D=C:\\x /S", 2, false, "命令行有误：/D= 必须是最后一个选项。 退出代码 2"},
      {"/LOG=\"C:\\logs\\x.log /S", 2, false, "命令行有误：引号没有闭合"},
      {"/S /?", 0, false, kCommandLineUsage},  // never installs
  };
  for (const Row& row : rows) {
    PrepareMachine();
    EXPECT_EQ(RunWizard(row.arguments), row.exitCode) << row.arguments;
    EXPECT_TRUE(fake::CallsStartingWith("CreateWizardWindow").empty()) << row.arguments;
    EXPECT_TRUE(fake::TheWorld().processes.empty()) << row.arguments;
    ASSERT_EQ(fake::TheWorld().messageBoxes.size(), row.box ? 1u : 0u) << row.arguments;
    if (row.box) {
      EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find(kCommandLineUsage), std::string::npos);
    }
    if (row.logLine) {
      fake::Node* log = fake::Find("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log");
      ASSERT_NE(log, nullptr) << row.arguments;
      EXPECT_NE(log->data.find(row.logLine), std::string::npos) << row.arguments;
      // No box from the system either, from the first call on.
      EXPECT_TRUE(fake::TheWorld().criticalErrorBoxesSuppressed) << row.arguments;
    }
    EXPECT_TRUE(fake::CallsStartingWith("ClaimNamedMutex").empty()) << row.arguments;
  }
  // The usage of a silent /? also goes to the console of whoever started it.
  PrepareMachine();
  EXPECT_EQ(RunWizard("/S /?"), 0);
  EXPECT_NE(fake::TheWorld().parentConsole.find(kCommandLineUsage), std::string::npos);
}

TEST(CommandLine, ASilentRunSuppressesSystemBoxesBeforeTouchingAnyDrive) {
  PrepareMachine();
  EXPECT_EQ(RunWizard("/S /LOG=E:\\x.log /D=D:\\某 目录\\x"), 0);
  const std::vector<std::string>& calls = fake::TheWorld().calls;
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "SuppressCriticalErrorBoxes");
  PrepareMachine();
  EXPECT_EQ(RunWizard(""), 0);  // the wizard leaves the system's boxes as they are
  EXPECT_FALSE(fake::TheWorld().criticalErrorBoxesSuppressed);
}

TEST(CommandLine, OneInstallerAtATime) {
  struct Row {
    const char* arguments;
    bool box;
  } rows[] = {{"", true}, {"/S", false}, {"/S /D=D:\\某 目录\\x", false}};
  for (const Row& row : rows) {
    PrepareMachine();
    fake::TheWorld().mutexes.push_back("Global\\CorvaneSetup-Installer");  // another installer
    EXPECT_EQ(RunWizard(row.arguments), 1618) << row.arguments;
    EXPECT_TRUE(fake::TheWorld().processes.empty()) << row.arguments;
    EXPECT_TRUE(fake::CallsStartingWith("CreateWizardWindow").empty()) << row.arguments;
    EXPECT_TRUE(fake::CallsStartingWith("MakeDirectory").empty()) << row.arguments;
    ASSERT_EQ(fake::TheWorld().messageBoxes.size(), row.box ? 1u : 0u) << row.arguments;
    if (row.box) {
      EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find("安装程序已在运行"), std::string::npos);
    } else {
      fake::Node* log = fake::Find("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log");
      ASSERT_NE(log, nullptr) << row.arguments;
      EXPECT_NE(log->data.find("安装程序已在运行"), std::string::npos) << row.arguments;
      EXPECT_NE(log->data.find("退出代码 1618"), std::string::npos) << row.arguments;
    }
  }
  // Without another installer the mutex is taken, and the installation runs.
  PrepareMachine();
  EXPECT_EQ(RunWizard("/S"), 0);
  EXPECT_EQ(fake::TheWorld().mutexes, std::vector<std::string>{"Global\\CorvaneSetup-Installer"});
}

// Where the log goes: /LOG= with or without /S, relative to the caller's
// folder, never into a file that is not a log of ours, else %TEMP% with the
// reason in its first lines.
TEST(CommandLine, TheLogGoesWhereAskedOrSaysWhyNot) {
  const std::string temp = "C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log";
  struct Row {
    const char* name;
    const char* arguments;
    void (*arrange)();
    std::string log;        // where the log is
    const char* contains;   // a piece of it
    const char* untouched;  // a file whose content must stay as it was ("" for none)
  } rows[] = {
      {"relative, from the caller's folder", "/S /LOG=安装.log", [] {}, "C:\\users\\安装.log",
       "结果：安装完成", ""},
      {"missing folder", "/S /LOG=C:\\nowhere\\x.log", [] {}, temp,
       "日志无法写到 C:\\nowhere\\x.log（错误 3：系统找不到指定的路径。），改写到临时文件夹。", ""},
      {"somebody's file", "/S /LOG=C:\\users\\notes.txt",
       [] { fake::AddFile("C:\\users\\notes.txt", "my notes"); }, temp,
       "那里已有一个不是安装日志的文件", "C:\\users\\notes.txt"},
      {"a link", "/S /LOG=C:\\users\\link.log",
       [] { fake::AddFile("C:\\users\\link.log", "Corvane房产中介系统 安装日志\r\n", 0x400); }, temp,
       "日志无法写到 C:\\users\\link.log（错误 5", "C:\\users\\link.log"},
      {"an earlier log of ours, added to", "/S /LOG=C:\\users\\old.log",
       [] { fake::AddFile("C:\\users\\old.log", "Corvane房产中介系统 安装日志\r\nearlier run\r\n"); },
       "C:\\users\\old.log", "earlier run\r\n\r\nCorvane房产中介系统 安装日志", ""},
  };
  for (const Row& row : rows) {
    PrepareMachine();
    fake::AddDirectory("C:\\users");
    fake::TheWorld().currentDirectory = "C:\\users";  // where the deployment tool started it
    row.arrange();
    std::string before = *row.untouched ? fake::Find(row.untouched)->data : "";
    EXPECT_EQ(RunWizard(row.arguments), 0) << row.name;
    fake::Node* log = fake::Find(row.log);
    ASSERT_NE(log, nullptr) << row.name;
    EXPECT_NE(log->data.find(row.contains), std::string::npos) << row.name << ": " << log->data;
    EXPECT_NE(log->data.find("结果：安装完成，退出代码 0"), std::string::npos) << row.name;
    if (*row.untouched) {
      EXPECT_EQ(fake::Find(row.untouched)->data, before) << row.name;
    }
  }
}

TEST(CommandLine, APathWithoutSilentPresetsThePathPage) {
  struct Row {
    const char* arguments;
    const char* preset;
  } rows[] = {
      {"/D=D:\\某 目录\\x", "D:\\某 目录\\x"},
      {"", "C:\\Program Files\\Corvane软件"},  // the next run has the default again
  };
  for (const Row& row : rows) {
    PrepareMachine();
    EXPECT_EQ(RunWizard(row.arguments), 0);
    ASSERT_FALSE(fake::CallsStartingWith("CreateWizardWindow").empty());
    EXPECT_TRUE(fake::TheWorld().processes.empty());  // nothing is installed before 安装
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));  // the fake's loop ended at once: a window to look at
    PresetInstallPath();              // the path page comes to rest
    EXPECT_STREQ(GetControlText(kPathBox).c_str(), row.preset) << row.arguments;
  }
}

}  // namespace
