// The keyboard's rules: where Tab moves the focus and what Enter presses,
// over the wizard's tab order (the licence box, the path box, 浏览, 下一步, 安装,
// 完成打开, 关闭) as each page leaves it reachable.
#include "platform/keyboard_focus.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/window_layout.h"

namespace {

enum { kLicence, kPath, kBrowse, kNext, kInstall, kFinish, kClose, kStops };
const char* const kNames[kStops] = {"licence", "path", "browse", "next", "install", "finish", "close"};

// The stops as a page leaves them: `reachable` lists what the keyboard may reach.
struct Page {
  const char* name;
  std::string reachable;  // letters: l p b n i f c
};

void Fill(const Page& page, FocusStop* stops) {
  const char letters[kStops + 1] = "lpbnifc";
  for (int i = 0; i < kStops; ++i) {
    stops[i].reachable = page.reachable.find(letters[i]) != std::string::npos;
    stops[i].button = i >= kBrowse;
    stops[i].defaultButton = i == kNext || i == kInstall || i == kFinish;
  }
}

std::string Name(int stop) { return stop < 0 ? "none" : kNames[stop]; }

}  // namespace

TEST(KeyboardFocus, TabWalksThePagesControlsInOrderAndWrapsBothWays) {
  const Page welcome = {"welcome", "nc"}, licence = {"licence", "lnc"}, path = {"path", "pbic"},
             progress = {"progress", "c"}, done = {"done", "fc"};
  struct Case {
    Page page;
    int from;
    bool backwards;
    int to;
  } cases[] = {
      {welcome, -1, false, kNext},   // from the window itself: the first stop
      {welcome, -1, true, kClose},   // Shift+Tab from the window: the last
      {welcome, kNext, false, kClose},
      {welcome, kClose, false, kNext},  // wraps around
      {welcome, kNext, true, kClose},   // backwards wraps too
      {licence, kLicence, false, kNext},
      {path, kPath, false, kBrowse},
      {path, kBrowse, false, kInstall},  // 下一步 is hidden, 安装 uncovered
      {path, kInstall, false, kClose},
      {path, kClose, false, kPath},
      {path, kInstall, true, kBrowse},
      {path, kLicence, false, kPath},  // the licence box slid out with the focus in it
      {path, kLicence, true, kClose},
      {progress, kClose, false, kClose},  // the only one keeps it
      {done, kClose, false, kFinish},
      {{"nothing reachable", ""}, -1, false, -1},
  };
  for (const Case& c : cases) {
    FocusStop stops[kStops];
    Fill(c.page, stops);
    EXPECT_EQ(Name(NextFocusStop(stops, kStops, c.from, c.backwards)), Name(c.to))
        << c.page.name << " from " << Name(c.from) << (c.backwards ? " backwards" : "");
  }
}

TEST(KeyboardFocus, EnterPressesTheFocusedButtonElseThePagesMainButton) {
  struct Case {
    Page page;
    int focused;
    int pressed;
  } cases[] = {
      {{"welcome", "nc"}, -1, kNext},
      {{"welcome", "nc"}, kClose, kClose},   // a focused button is what Enter presses
      {{"licence", "lnc"}, kLicence, kNext},  // from the licence text: the main button
      {{"path", "pbic"}, kPath, kInstall},
      {{"path", "pbic"}, kBrowse, kBrowse},
      {{"progress", "c"}, -1, -1},  // no main button while installing
      {{"progress", "c"}, kBrowse, -1},  // 浏览 slid out with the path page
      {{"done", "fc"}, -1, kFinish},
  };
  for (const Case& c : cases) {
    FocusStop stops[kStops];
    Fill(c.page, stops);
    EXPECT_EQ(Name(EnterTarget(stops, kStops, c.focused)), Name(c.pressed))
        << c.page.name << " with " << Name(c.focused) << " focused";
  }
}

TEST(KeyboardFocus, TheWizardsButtonsAreNamedAndOrderedForTheKeyboard) {
  platform::Bitmap images[kImageSlotCount];
  platform::ControlDesc c[kControlCount];
  DescribeWizardControls(c, "", "", images);
  struct Row {
    Control control;
    const char* spoken;  // a picture button's window name, as a screen reader says it
    int tabOrder;
    bool main;
  } rows[] = {
      {kLicenceBox, nullptr, 1, false}, {kPathBox, nullptr, 2, false},
      {kBrowseButton, "浏览", 3, false},  {kNextButton, "下一步", 4, true},
      {kInstallButton, "安装", 5, true},  {kFinishButton, "立即打开", 6, true},
      {kCloseButton, "关闭", 7, false},
  };
  int stops = 0;
  for (int i = 0; i < kControlCount; ++i) stops += c[i].tabOrder > 0 ? 1 : 0;
  EXPECT_EQ(stops, 7) << "nothing but these takes the focus";
  for (const Row& row : rows) {
    EXPECT_EQ(c[row.control].tabOrder, row.tabOrder) << c[row.control].name;
    EXPECT_EQ(c[row.control].defaultButton, row.main) << c[row.control].name;
    if (row.spoken) {
      EXPECT_STREQ(c[row.control].text, row.spoken) << c[row.control].name;
    }
  }
}
