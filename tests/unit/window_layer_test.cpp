// The window layer's property semantics and the wizard's start and end,
// against the fake window system.
#include "ui/window_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "platform/fake/fake.h"

namespace {

// Fixture: every test starts from a reset fake world, fresh wizard state and a loaded wizard
// window with HandleWizardEvent as its handler; a failed load stops the test in SetUp.
class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    InitializeWizardState();
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
  }
  // Shown reads the fake window system's own record of a control, while GetControlProperty reads
  // through the window layer; the tests compare both to see that they agree.
  const fake::ControlRecord& Shown(Control c) { return fake::TheWorld().window.controls[c]; }
  // Gives the position of the first recorded call equal to the text, or calls.size() if it never
  // happened, so an EXPECT_LT whose left call is missing fails.
  size_t CallIndex(const std::string& call) {
    const auto& calls = fake::TheWorld().calls;
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }
};

// Negative tops such as -22 and -244 place the progress frame, path panel and licence box above
// the visible area, from where the flow slides them in.
TEST_F(WindowLayer, CreatesTheWelcomePageAndEmptiesTheBarBeforeShowing) {
  EXPECT_EQ(fake::TheWorld().window.title, "Corvane软件-Corvane房产中介系统");
  struct Row {
    Control control;
    const char* name;
    int left, top, width, height;
    bool visible;
  } rows[] = {
      {kProgressFrame, "进度效果", 117, -22, 252, 22, true},
      {kProgressBar, "进度条效果", 1, 1, 0, 20, true},
      {kFinishButton, "完成打开", 118, 186, 250, 70, false},
      {kPathPanel, "外形框2", 32, -244, 326, 232, true},
      {kNextButton, "下一步", 371, 287, 110, 40, true},
      {kWelcomePanel, "外形框1", 32, 96, 326, 232, true},
      {kCreditLabel, "透明标签1", 373, 288, 107, 40, false},
      {kSlideOutTimer, "时钟1", 376, 168, 32, 24, false},
      {kLicenceBox, "编辑框1", 32, -244, 326, 232, true},
      {kCloseButton, "关闭", 470, 4, 24, 24, true},
      {kInstallButton, "安装", 371, 287, 110, 40, true},
      {kBrowseButton, "浏览", 256, 97, 50, 22, true},
      {kPathBox, "编辑框2", 8, 96, 240, 24, true},
      {kWelcomeText, "透明标签3", 15, 56, 285, 120, true},
      // The status line waits above the window with the progress frame.
      {kStatusLabel, "透明标签12", 117, 82, 252, 20, false},
  };
  // Each failure message carries the row's name, so a mismatch tells which control it was.
  for (const Row& row : rows) {
    const fake::ControlRecord& c = Shown(row.control);
    EXPECT_EQ(c.name, row.name);
    EXPECT_EQ(c.left, row.left) << row.name;
    EXPECT_EQ(c.top, row.top) << row.name;
    EXPECT_EQ(c.width, row.width) << row.name;
    EXPECT_EQ(c.height, row.height) << row.name;
    EXPECT_EQ(c.visible, row.visible) << row.name;
  }
  EXPECT_EQ(pageStage, 1);
  EXPECT_EQ(slideBusy, 0);
  EXPECT_EQ(GetControlProperty(kProgressBar, ControlProperty::Width), 0);
  // The empty bar (1,1 and 0x20) must be placed before the window is shown, so the user never sees
  // a filled bar.
  EXPECT_LT(CallIndex("PlaceControl 进度条效果 1,1 0x20"), CallIndex("ShowWizardWindow"));
  EXPECT_EQ(Shown(kPathTitle).text, "选择安装路径");
  EXPECT_EQ(Shown(kTotalSpaceCaption).text, "总 空 间：");
}

// A write changes only the named property: after Left = -328 the welcome panel keeps its top 96
// and width 326, and the bar set to width 35 keeps left 1 and height 20.
TEST_F(WindowLayer, MovesResizesShowsAndRetextsOneThingAtATime) {
  SetControlProperty(kWelcomePanel, ControlProperty::Left, -328);
  SetControlProperty(kLicenceBox, ControlProperty::Top, 96);
  SetControlProperty(kProgressBar, ControlProperty::Width, 35);
  SetControlProperty(kNextButton, ControlProperty::Visible, 0);
  SetControlText(kPathBox, "C:\\Program Files\\Corvane软件");
  EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Left), -328);
  EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Top), 96);
  EXPECT_EQ(Shown(kWelcomePanel).width, 326);
  EXPECT_EQ(GetControlProperty(kLicenceBox, ControlProperty::Left), 32);
  EXPECT_EQ(Shown(kLicenceBox).top, 96);
  EXPECT_EQ(Shown(kProgressBar).left, 1);
  EXPECT_EQ(Shown(kProgressBar).width, 35);
  EXPECT_EQ(Shown(kProgressBar).height, 20);
  EXPECT_FALSE(Shown(kNextButton).visible);
  EXPECT_EQ(GetControlProperty(kNextButton, ControlProperty::Visible), 0);
  EXPECT_STREQ(GetControlText(kPathBox).c_str(), "C:\\Program Files\\Corvane软件");
  EXPECT_EQ(Shown(kPathBox).text, "C:\\Program Files\\Corvane软件");
}

// A timer starts only when a positive period that differs from the current one is written: {10,
// 20} starts it twice, {10, 10} once, and {-5} or {0, 0} never. A negative write reads back as 0,
// so {10, -1} ends with period 0 after one start.
TEST_F(WindowLayer, ATimerIsOnlyRestartedByANewPeriod) {
  struct Case {
    std::vector<int> writes;
    int period;  // what the timer runs with afterwards
    int starts;  // how often the window system started it
  } cases[] = {
      {{10}, 10, 1},       {{10, 10}, 10, 1},   {{10, 0}, 0, 1},
      {{10, 20}, 20, 2},   {{-5}, 0, 0},        {{10, -1}, 0, 1},
      {{0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    // Reset and reload for each case, so that start counts do not carry over from the previous
    // case.
    fake::Reset();
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
    for (int period : c.writes) SetControlProperty(kSlideOutTimer, ControlProperty::TimerPeriod, period);
    EXPECT_EQ(GetControlProperty(kSlideOutTimer, ControlProperty::TimerPeriod), c.period);
    EXPECT_EQ(Shown(kSlideOutTimer).timerPeriod, c.period);
    EXPECT_EQ(Shown(kSlideOutTimer).timerStarts, c.starts);
  }
}

// The worker's writes reach neither the fake record nor the layer until the window's thread is
// pumped: the bar width reads 0 after join and 250 only after PumpWindowThread.
TEST_F(WindowLayer, WritesFromAnotherThreadTakeEffectOnTheWindowsThread) {
  std::thread worker([] {
    SetControlProperty(kProgressBar, ControlProperty::Width, 250);
    SetControlProperty(kFinishButton, ControlProperty::Visible, 1);
    SetControlText(kFreeSpaceValue, "20480MB");
  });
  worker.join();  // the worker went on without waiting for the window
  EXPECT_EQ(Shown(kProgressBar).width, 0);
  EXPECT_FALSE(Shown(kFinishButton).visible);
  EXPECT_TRUE(fake::PumpWindowThread());
  EXPECT_EQ(Shown(kProgressBar).width, 250);
  EXPECT_EQ(GetControlProperty(kProgressBar, ControlProperty::Width), 250);
  EXPECT_TRUE(Shown(kFinishButton).visible);
  EXPECT_EQ(Shown(kFreeSpaceValue).text, "20480MB");
}

// DestroyWizardWindow only raises destructionRequested; the window still exists until
// RunMessageLoop runs, destroys it and returns 0.
TEST_F(WindowLayer, DestructionIsOnlyRequestedAndHappensAfterTheHandler) {
  DestroyWizardWindow();
  EXPECT_TRUE(fake::TheWorld().window.destructionRequested);
  EXPECT_TRUE(fake::TheWorld().window.exists);
  EXPECT_EQ(platform::RunMessageLoop(), 0);
  EXPECT_FALSE(fake::TheWorld().window.exists);
}

// No window is loaded here: RunWizard or the test itself creates it. The install log is closed
// before and after each test, so one left open cannot leak into the next.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    InitializeWizardState();
    CloseInstallLog();
  }
  void TearDown() override { CloseInstallLog(); }
};

TEST_F(Wizard, StartsInTheExecutablesFolderAndEndsWithZero) {
  struct Row {
    const char* module;
    const char* folder;            // the current directory afterwards
    const char* executableFolder;  // as GetExecutableFolder gives it
  } rows[] = {
      {"C:\\Setup\\CorvaneSetup.exe", "C:\\Setup", "C:\\Setup"},
      {"C:\\下载\\誠\\CorvaneSetup.exe", "C:\\下载\\誠", "C:\\下载\\誠"},
      {"C:\\CorvaneSetup.exe", "C:\\", "C:"},
  };
  for (const Row& row : rows) {
    fake::Reset();
    fake::AddFile(row.module, "MZ");
    fake::TheWorld().modulePath = row.module;
    // The current directory starts elsewhere, so the test sees RunWizard move it to the
    // executable's folder.
    fake::TheWorld().currentDirectory = "C:\\users";
    fake::AddDirectory("C:\\users");
    EXPECT_EQ(RunWizard(), 0) << row.module;
    EXPECT_EQ(fake::TheWorld().currentDirectory, row.folder) << row.module;
    EXPECT_STREQ(GetExecutableFolder().c_str(), row.executableFolder) << row.module;
    // Everything RunWizard does lies between InitializeOle and UninitializeOle.
    EXPECT_EQ(fake::TheWorld().calls.front(), "InitializeOle");
    EXPECT_EQ(fake::TheWorld().calls.back(), "UninitializeOle");
  }
}

TEST_F(Wizard, AWindowThatCannotBeCreatedEndsWithMinusOneAfterAMessage) {
  fake::TheWorld().window.failCreation = true;
  EXPECT_EQ(RunWizard(), -1);
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].caption, "初始化");
  // 0x10 is the MessageBox style flag for the stop icon.
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].style & 0x10u, 0x10u);
}

TEST_F(Wizard, EndProgramRunsTheExitHookOnceAndEndsWithTheCode) {
  ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
  installDir = Text("C:\\Program Files\\Corvane软件\\");
  try {
    // EndProgram does not return: the fake ends the process by throwing ProcessEnded with the
    // code.
    EndProgram(3);
    FAIL() << "EndProgram returned";
  } catch (const fake::ProcessEnded& ended) {
    EXPECT_EQ(ended.exitCode, 3);
  }
  EXPECT_TRUE(installDir.empty());
  // A second run of the hook leaves the refilled text untouched.
  installDir = Text("again");
  RunExitHook();  // at most once in the life of the process
  EXPECT_STREQ(installDir.c_str(), "again");
  auto calls = fake::TheWorld().calls;
  EXPECT_EQ(calls[calls.size() - 2], "UninitializeOle");
  EXPECT_EQ(calls.back(), "EndProcess 3");
}

// Differs from the previous test only by installWorkerStarted, which decides that installDir
// survives EndProgram.
TEST_F(Wizard, TheExitHookKeepsTheInstallDirectoryWhileTheWorkerMayReadIt) {
  installDir = Text("D:\\\\");
  installWorkerStarted = true;
  ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
  try {
    EndProgram(0);
  } catch (const fake::ProcessEnded&) {
  }
  EXPECT_STREQ(installDir.c_str(), "D:\\\\");
}

TEST_F(Wizard, EndProgramWithoutAWindowEndsAtOnce) {
  // Starts at -1, so a call that does not throw leaves a value that fails the check below;
  // ADD_FAILURE lets the test go on to it.
  int exitCode = -1;
  try {
    EndProgram(4);
    ADD_FAILURE() << "EndProgram returned";
  } catch (const fake::ProcessEnded& ended) {
    exitCode = ended.exitCode;
  }
  EXPECT_EQ(exitCode, 4);
  // Without a window EndProgram still ends with its code, but records no UninitializeOle.
  EXPECT_TRUE(fake::CallsStartingWith("UninitializeOle").empty());
}

TEST_F(Wizard, RunWizardEndsWithTheQuitMessagesCodeAfterTheExitHook) {
  // duringLoop runs inside the message loop, and quitCode 9 becomes RunWizard's result.
  fake::TheWorld().window.quitCode = 9;
  // Install was accepted while the wizard ran, but no worker started.
  fake::TheWorld().window.duringLoop = [] { installDir = Text("C:\\Program Files\\Corvane软件\\"); };
  EXPECT_EQ(RunWizard(), 9);
  EXPECT_TRUE(installDir.empty());  // released by the exit hook
  EXPECT_EQ(fake::TheWorld().calls.back(), "UninitializeOle");
}

TEST_F(Wizard, ClosedDuringTheInstallationItLogsHowFarItCame) {
  // The worker has started (its body does not run here) when the user closes.
  fake::TheWorld().threadBodySkipped = true;
  fake::TheWorld().window.duringLoop = [] {
    installDir = Text("C:\\Program Files\\Corvane软件\\");
    StartInstallWorker();
  };
  EXPECT_EQ(RunWizard(), 0);
  fake::Node* log = fake::Find("C:\\users\\user\\Temp\\CorvaneSetup-20261213-090507.log");
  ASSERT_NE(log, nullptr);
  EXPECT_NE(log->data.find("安装程序在安装过程中被关闭，安装没有完成。进行到的步骤：开始"),
            std::string::npos)
      << log->data;
  EXPECT_STREQ(installDir.c_str(), "C:\\Program Files\\Corvane软件\\");  // the worker may read it
}

}  // namespace
