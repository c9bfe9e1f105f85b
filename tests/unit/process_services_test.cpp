// Message boxes, shell opening and starting programs, against the fake.
#include "platform/process_services.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dialogs.h"
#include "platform/fake/fake.h"
#include "platform/process.h"

namespace {

// Each test in this fixture starts from a freshly reset fake, and world gives it direct access to
// the fake machine's state.
class ProcessServices : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  fake::World& world = fake::TheWorld();
};

// The seven kId results map to 0 through 6 in the order listed. Any other value, including 0, 8,
// 11 and -1, maps to 0. Each iteration queues one answer, and the box shown in that iteration uses
// it up.
TEST_F(ProcessServices, MapsEveryWindowsResultToAZeroBasedIndex) {
  struct Row {
    int windowsResult;
    int index;
  } rows[] = {{platform::kIdOk, 0},    {platform::kIdCancel, 1}, {platform::kIdAbort, 2},
              {platform::kIdRetry, 3}, {platform::kIdIgnore, 4}, {platform::kIdYes, 5},
              {platform::kIdNo, 6},    {0, 0},                   {8, 0},
              {11, 0},                 {-1, 0}};
  for (const Row& row : rows) {
    world.messageBoxAnswers.push_back(row.windowsResult);
    EXPECT_EQ(ShowMessageBox("?", kStyleYesNo, "提示"), row.index) << row.windowsResult;
  }
}

// What MessageBoxA receives: without the wizard window (or off its thread)
// no owner and task-modal unless system-modal; on the window's thread the
// window as owner, which the box disables, and task-modal dropped.
TEST_F(ProcessServices, BoxesAreTaskModalWithoutOwnerAndOwnedByTheWizardOnItsThread) {
  // For example, kStyleYesNo shown without the window arrives as 0x4 | 0x2000 = 0x2004. A null
  // caption arrives as the default caption shown in the table.
  struct Row {
    bool overWindow;
    uint32_t style;
    const char* caption;
    uint32_t receivedStyle;
    const char* shownCaption;
  } rows[] = {
      {false, kStyleOk, nullptr, 0x2000, "信息："},
      {false, kStyleYesNo, "提示", 0x2004, "提示"},
      {false, kStyleError, "初始化", 0x2010, "初始化"},
      {false, kStyleSystemModal | kStyleOk, "提示", 0x1000, "提示"},
      {false, kStyleTaskModal | kStyleYesNo, "", 0x2004, ""},
      {true, kStyleOk, nullptr, 0x0, "信息："},
      {true, kStyleYesNo, "提示", 0x4, "提示"},
      {true, kStyleError, "安装失败", 0x10, "安装失败"},
      {true, kStyleTaskModal | kStyleYesNo, "提示", 0x4, "提示"},
      {true, kStyleSystemModal | kStyleOk, "提示", 0x1000, "提示"},
  };
  for (const Row& row : rows) {
    world.messageBoxes.clear();
    world.window.exists = row.overWindow;
    // The window's thread is set to the test's own thread, so the rows with overWindow set count
    // as calls made on the window's thread.
    world.window.thread = std::this_thread::get_id();
    ShowMessageBox("当前操作系统用户没有管理员权限！", row.style, row.caption);
    ASSERT_EQ(world.messageBoxes.size(), 1u);
    const fake::MessageBoxRecord& box = world.messageBoxes[0];
    EXPECT_EQ(box.owned, row.overWindow) << row.style;
    EXPECT_EQ(box.style, row.receivedStyle) << (row.overWindow ? "owned " : "") << row.style;
    EXPECT_EQ(box.caption, row.shownCaption);
    EXPECT_EQ(box.text, "当前操作系统用户没有管理员权限！");
  }
  world.window.exists = false;
}

// The call log must be exactly start, wait and close, in that order. The command line must reach
// the process unquoted.
TEST_F(ProcessServices, LaunchHandsTheCommandLineOverUnchangedAndWaits) {
  const std::string setup = "C:\\Program Files\\Corvane软件\\zj.exe";
  fake::AddFile(setup, "MZ");
  bool ran = false;
  // The fake runs this effect when it starts the program, so ran shows the process was really
  // started.
  world.programEffects[setup] = [&](const std::string&) { ran = true; };
  std::string line = setup + " /silent";
  EXPECT_TRUE(LaunchProcess(line.c_str(), platform::kShowNormal));
  EXPECT_TRUE(ran);
  ASSERT_EQ(world.processes.size(), 1u);
  EXPECT_EQ(world.processes[0].commandLine, line);  // no quotes added
  EXPECT_EQ(world.processes[0].showState, platform::kShowNormal);
  EXPECT_EQ(world.processes[0].workingDirectory, "C:\\Setup");
  EXPECT_EQ(world.calls, (std::vector<std::string>{"StartProcess " + line + " show=1",
                                                   "WaitForProcess " + line,
                                                   "CloseProcess " + line}));
}

// No file is added at the path, so the start fails. Neither a wait nor a close may follow the
// failed start.
TEST_F(ProcessServices, AProgramThatCannotStartGivesFalseWithoutWaiting) {
  EXPECT_FALSE(LaunchProcess("C:\\Program Files\\Corvane软件\\zj.exe /silent", platform::kShowNormal));
  EXPECT_TRUE(world.processes.empty());
  EXPECT_TRUE(fake::CallsStartingWith("WaitForProcess").empty());
  EXPECT_TRUE(fake::CallsStartingWith("CloseProcess").empty());
}

TEST_F(ProcessServices, OpenWithShellPassesThePathAsGiven) {
  // The doubled backslash inside the path must reach the shell unchanged.
  OpenWithShell("C:\\Program Files\\Corvane软件\\\\Corvane房产中介系统\\说明.txt");
  EXPECT_EQ(world.openedDocuments,
            std::vector<std::string>{"C:\\Program Files\\Corvane软件\\\\Corvane房产中介系统\\说明.txt"});
}

}  // namespace
