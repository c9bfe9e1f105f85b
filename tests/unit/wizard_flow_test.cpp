// The page flow and the wizard's buttons, driven tick by tick on the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/wizard_state.h"
#include "install/install_report.h"
#include "platform/dialogs.h"
#include "platform/fake/fake.h"
#include "platform/system_facts.h"
#include "app/buttons.h"
#include "app/page_flow.h"
#include "ui/window_layer.h"

namespace {

class WizardFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    InitializeWizardState();
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
  }
  const fake::ControlRecord& Shown(Control c) { return fake::TheWorld().window.controls[c]; }
  int Period(Control timer) { return GetControlProperty(timer, ControlProperty::TimerPeriod); }
  // Ticks whichever slide timer runs, as the message loop would.
  void Tick() {
    if (Period(kSlideOutTimer) > 0) {
      SlideOutTick();
    } else if (Period(kSlideInTimer) > 0) {
      SlideInTick();
    }
  }
  // Ticks until both timers have stopped; returns the number of ticks.
  int TickUntilRest() {
    int ticks = 0;
    while ((Period(kSlideOutTimer) > 0 || Period(kSlideInTimer) > 0) && ticks < 1000) {
      Tick();
      ++ticks;
    }
    return ticks;
  }
  size_t CallIndex(const std::string& call) {
    const auto& calls = fake::TheWorld().calls;
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
  }
};

TEST_F(WizardFlow, NextSlidesTheWelcomePageOutAndTheLicenceIn) {
  OnNextClicked();
  EXPECT_EQ(Period(kSlideOutTimer), 10);
  for (int tick = 1; tick <= 18; ++tick) {
    SlideOutTick();
    EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Left), 32 - 20 * tick);
    EXPECT_EQ(slideBusy, 1);
  }
  SlideOutTick();  // the 19th only hands over to the slide-in timer
  EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Left), -328);
  EXPECT_EQ(Period(kSlideOutTimer), 0);
  EXPECT_EQ(Period(kSlideInTimer), 10);
  for (int tick = 1; tick <= 17; ++tick) {
    SlideInTick();
    EXPECT_EQ(GetControlProperty(kLicenceBox, ControlProperty::Top), -244 + 20 * tick);
    EXPECT_EQ(pageStage, 1);
  }
  SlideInTick();  // the 18th is the arrival
  EXPECT_EQ(pageStage, 2);
  EXPECT_EQ(slideBusy, 0);
  EXPECT_EQ(Period(kSlideInTimer), 0);
  EXPECT_EQ(Shown(kLicenceBox).top, 96);
  EXPECT_EQ(Shown(kWelcomePanel).left, -328);
}

TEST_F(WizardFlow, ClicksDuringATransitionStartNothingNew) {
  OnNextClicked();
  OnNextClicked();  // before the first tick: the same period again
  EXPECT_EQ(Shown(kSlideOutTimer).timerStarts, 1);
  SlideOutTick();
  OnNextClicked();  // busy from the first moving tick on
  OnNextClicked();
  EXPECT_EQ(TickUntilRest(), 36);
  EXPECT_EQ(Shown(kSlideOutTimer).timerStarts, 1);
  EXPECT_EQ(Shown(kSlideInTimer).timerStarts, 1);
  EXPECT_EQ(pageStage, 2);
}

TEST_F(WizardFlow, ThePathPageArrivesPresetBeforeInstallShows) {
  OnNextClicked();
  EXPECT_EQ(TickUntilRest(), 37);
  OnNextClicked();
  EXPECT_EQ(TickUntilRest(), 37);
  EXPECT_EQ(pageStage, 3);
  EXPECT_EQ(Shown(kPathPanel).top, 96);
  EXPECT_EQ(Shown(kPathBox).text, "C:\\Program Files\\Corvane软件");
  EXPECT_FALSE(Shown(kNextButton).visible);
  EXPECT_TRUE(Shown(kInstallButton).visible);
  EXPECT_LT(CallIndex("SetControlText 透明标签10"), CallIndex("ShowControl 安装 shown"));
}

TEST_F(WizardFlow, InstallTakesThePathWithASeparatorAndStartsTheWorkerOnce) {
  pageStage = 3;
  fake::TheWorld().threadBodySkipped = true;  // the start is what counts here, not the install
  fake::TheWorld().drives['D'] = fake::Drive{1ull << 30, 1ull << 30};
  fake::AddDirectory("D:\\");
  SetControlText(kPathBox, "D:\\");
  OnInstallClicked();
  EXPECT_STREQ(installDir.c_str(), "D:\\");  // a drive's root stays the root, no "\\" doubled
  OnInstallClicked();  // again while sliding: the box is read anew
  EXPECT_STREQ(installDir.c_str(), "D:\\");
  int ticks = 0;
  while (pageStage == 3 && ticks < 100) {
    EXPECT_EQ(GetControlProperty(kProgressBar, ControlProperty::Width), 0);
    Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 29);  // 18 + 1 out, 9 + 1 in
  EXPECT_EQ(pageStage, 4);
  EXPECT_EQ(Shown(kProgressFrame).top, 158);
  EXPECT_FALSE(Shown(kInstallButton).visible);
  EXPECT_TRUE(Shown(kCreditLabel).visible);
  EXPECT_EQ(fake::CallsStartingWith("StartThread").size(), 1u);
  Tick();
  SlideOutTick();  // stage 4 has nothing to slide
  SlideInTick();
  EXPECT_EQ(pageStage, 4);
  EXPECT_EQ(fake::CallsStartingWith("StartThread").size(), 1u);  // one worker, ever
}

TEST_F(WizardFlow, TheStatusLineSlidesInWithTheProgressFrameAndShowsOnArrival) {
  pageStage = 3;
  fake::TheWorld().threadBodySkipped = true;
  SetControlText(kPathBox, "C:\\Program Files\\Corvane软件");
  OnInstallClicked();
  int frameMoves = 0;
  for (int ticks = 0; pageStage == 3 && ticks < 100; ++ticks) {
    int frameTop = GetControlProperty(kProgressFrame, ControlProperty::Top);
    Tick();
    if (GetControlProperty(kProgressFrame, ControlProperty::Top) != frameTop) ++frameMoves;
    EXPECT_EQ(Shown(kStatusLabel).top, Shown(kProgressFrame).top + 104);
    EXPECT_EQ(Shown(kStatusLabel).left, 117);
    EXPECT_EQ(Shown(kStatusLabel).visible, pageStage == 4);
  }
  EXPECT_EQ(frameMoves, 9);
  EXPECT_EQ(Shown(kStatusLabel).top, 262);  // below the Finish button, which ends at 256
  EXPECT_TRUE(Shown(kStatusLabel).visible);
  EXPECT_EQ(Shown(kFinishButton).top, 186);  // nothing else was moved for it
  EXPECT_EQ(Shown(kCreditLabel).top, 288);
}

TEST_F(WizardFlow, InstallWithAnEmptyPathOnlyAsks) {
  pageStage = 3;
  SetControlText(kPathBox, "");
  OnInstallClicked();
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].text, "请先选择安装地址");
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].caption, "提示");
  EXPECT_EQ(Period(kSlideOutTimer), 0);
  EXPECT_TRUE(installDir.empty());
}

TEST_F(WizardFlow, AUserWithoutAdministratorRightsIsWarnedAndGoesOn) {
  fake::TheWorld().userIsAdmin = false;
  OnNextClicked();
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].caption, "信息：");
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].text.rfind("当前操作系统用户没有管理员权限！\r\n", 0), 0u);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].style, 0x0u);  // OK only; owned, so not task-modal
  EXPECT_TRUE(fake::TheWorld().messageBoxes[0].owned);
  EXPECT_EQ(Period(kSlideOutTimer), 10);
  fake::TheWorld().userIsAdmin = true;
  TickUntilRest();
  OnNextClicked();
  EXPECT_EQ(fake::TheWorld().messageBoxes.size(), 1u);
}

TEST_F(WizardFlow, CloseAsksAndEndsOnlyOnYes) {
  fake::TheWorld().messageBoxAnswers = {platform::kIdNo, platform::kIdYes};
  OnCloseClicked();
  EXPECT_FALSE(fake::TheWorld().window.destructionRequested);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].text, "您确定要退出安装?");
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].style, 0x4u);  // Yes and No, owned by the wizard
  EXPECT_TRUE(fake::TheWorld().messageBoxes[0].owned);
  OnCloseClicked();
  EXPECT_TRUE(fake::TheWorld().window.destructionRequested);
}

TEST_F(WizardFlow, InstallRefusesAFolderItCannotRelyOnAndStaysOnThePage) {
  struct Row {
    const char* path;
    std::function<void()> arrange;
    const char* says;  // a piece of the box's text
  } rows[] = {
      {"C:\\100%\\Corvane", [] {}, "含有“%”"},
      {"\\\\server\\share\\Corvane", [] {}, "在网络上"},
      {"Corvane", [] {}, "不是完整的本机路径"},
      {"C:\\Corvane", [] {
         fake::AddDirectory("C:\\Corvane");
         fake::Find("C:\\Corvane")->ownerTrusted = false;  // another user's folder
       },
       "不属于管理员"},
      {"C:\\Corvane\\x", [] { fake::OtherUserLinks("C:\\Corvane", "C:\\windows"); }, "是一个链接"},
  };
  for (const Row& row : rows) {
    SetUp();
    pageStage = 3;
    row.arrange();
    SetControlText(kPathBox, row.path);
    OnInstallClicked();
    ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u) << row.path;
    EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find(row.says), std::string::npos)
        << row.path << ": " << fake::TheWorld().messageBoxes[0].text;
    EXPECT_EQ(fake::TheWorld().messageBoxes[0].caption, "提示");
    EXPECT_EQ(Period(kSlideOutTimer), 0) << row.path;  // stays on the path page
    EXPECT_TRUE(installDir.empty()) << row.path;
    EXPECT_TRUE(fake::CallsStartingWith("MakeDirectory").empty()) << row.path;  // nothing made
  }
}

TEST_F(WizardFlow, FinishOpensTheReadMeThenTheApplicationThroughTheShellUnlessItRunsAsUs) {
  const std::string folder = "C:\\Program Files\\Corvane软件\\Corvane房产中介系统";
  const std::vector<std::string> both = {folder + "\\说明.txt",
                                         folder + "\\Corvane房产中介系统.exe"};
  const std::vector<std::string> none;
  struct Row {
    const char* name;
    int elevation;
    bool desktopShell;
    bool shellIsUs;                   // the shell runs as our account, with our elevation
    std::vector<std::string> direct;  // opened with the installer's rights
    std::vector<std::string> asUser;  // opened by the desktop's shell
    const char* logged;
  } rows[] = {
      {"elevated with a split token: the shell is the user's unelevated self",
       platform::kElevationFull, true, false, none,
       {both[0] + " in " + folder, both[1] + " in " + folder}, "通过桌面外壳以当前登录用户的身份打开"},
      // Another account's password typed over a standard user's shoulder: no
      // split token, yet the desktop belongs to somebody with lesser rights.
      {"no split token, the shell another account's", platform::kElevationDefault, true, false,
       none, {both[0] + " in " + folder, both[1] + " in " + folder},
       "通过桌面外壳以当前登录用户的身份打开"},
      {"no shell runs", platform::kElevationDefault, false, false, none, none,
       "没有运行中的桌面外壳，不以管理员权限打开"},
      {"the shell runs as us (UAC off, the built-in Administrator)", platform::kElevationDefault,
       true, true, both, none, "直接打开"},
  };
  for (const Row& row : rows) {
    SetUp();
    fake::TheWorld().elevationType = row.elevation;
    fake::TheWorld().desktopShell = row.desktopShell;
    fake::TheWorld().shellIsOurOwnAccount = row.shellIsUs;
    CloseInstallLog();  // a log left open by an earlier test
    OpenInstallLog(nullptr, "");
    std::string logPath = InstallLogPath().c_str();
    installDir = Text("C:\\Program Files\\Corvane软件\\");
    OnFinishClicked();
    EXPECT_EQ(fake::TheWorld().openedDocuments, row.direct) << row.name;
    EXPECT_EQ(fake::TheWorld().openedAsUser, row.asUser) << row.name;
    EXPECT_TRUE(fake::TheWorld().window.destructionRequested) << row.name;
    fake::Node* log = fake::Find(logPath);
    ASSERT_NE(log, nullptr) << row.name;
    EXPECT_NE(log->data.find(row.logged), std::string::npos) << row.name;
    EXPECT_STREQ(InstallLogPath().c_str(), "");  // Finish closed it
  }
}

// An event as the window system raises it: through the window layer.
void Raise(platform::WindowEvent event, int control) { fake::TheWorld().window.handler(event, control); }

TEST_F(WizardFlow, ButtonsAndTimersReachTheirHandlersThroughTheWindow) {
  Raise(platform::WindowEvent::Clicked, kNextButton);
  EXPECT_EQ(Period(kSlideOutTimer), 10);
  Raise(platform::WindowEvent::TimerTick, kSlideOutTimer);
  EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Left), 12);
  Raise(platform::WindowEvent::Clicked, kWelcomePanel);  // nothing bound
  fake::TheWorld().messageBoxAnswers = {platform::kIdYes};
  Raise(platform::WindowEvent::Clicked, kCloseButton);
  EXPECT_TRUE(fake::TheWorld().window.destructionRequested);
  Raise(platform::WindowEvent::TimerTick, kSlideOutTimer);  // on its way out
  EXPECT_EQ(GetControlProperty(kWelcomePanel, ControlProperty::Left), 12);
}

TEST_F(WizardFlow, InstallOverARunningApplicationAsksUntilItIsClosedOrCancelled) {
  const std::string dir = "C:\\Program Files\\Corvane软件";
  fake::AddFile(dir + "\\Corvane房产中介系统\\Corvane房产中介系统.exe", "MZ");
  fake::Node* program = fake::Find(dir + "\\Corvane房产中介系统\\Corvane房产中介系统.exe");
  program->heldByOtherProcess = true;
  program->heldBy = "Corvane房产中介系统";
  pageStage = 3;
  SetControlText(kPathBox, dir.c_str());
  fake::TheWorld().messageBoxAnswers = {platform::kIdRetry, platform::kIdCancel};
  OnInstallClicked();
  ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 2u);  // asked again after Retry
  EXPECT_NE(fake::TheWorld().messageBoxes[0].text.find("正在运行（Corvane房产中介系统）"), std::string::npos);
  EXPECT_EQ(fake::TheWorld().messageBoxes[0].style & 0xF, 0x5u);  // Retry and Cancel
  EXPECT_EQ(Period(kSlideOutTimer), 0);  // Cancel: the path page stays
  // Closed while the box is up: Retry goes on to the installation.
  fake::TheWorld().messageBoxAnswers = {platform::kIdRetry};
  fake::TheWorld().messageBoxShown = [program] { program->heldByOtherProcess = false; };
  OnInstallClicked();
  EXPECT_EQ(fake::TheWorld().messageBoxes.size(), 3u);
  EXPECT_EQ(Period(kSlideOutTimer), 10);
}

}  // namespace
