// The install path page: the preset path, the space labels, Browse.
#include "location/install_path.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include "app/wizard_state.h"
#include "platform/fake/fake.h"
#include "ui/window_layer.h"
#include "app/path_page.h"

namespace {

class InstallPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    InitializeWizardState();
    ASSERT_TRUE(LoadWizardWindow(HandleWizardEvent));
    fake::TheWorld().drives['C'] = fake::Drive{20971520ull * 1024 * 2, 20971520ull * 1024};
    fake::TheWorld().drives['D'] = fake::Drive{1024ull * 1024 * 1023, 1023ull * 1024};
    fake::AddDirectory("D:\\");
  }
  std::string Shown(Control c) { return fake::TheWorld().window.controls[c].text; }
};

TEST_F(InstallPath, FormatsWholeMegabytesRoundedDown) {
  struct Row {
    int32_t kilobytes;
    const char* label;
  } rows[] = {
      {1023, "0MB"},           {1024, "1MB"},           {1048575, "1023MB"},
      {-1, "-1MB"},            {0, "0MB"},              {20971520, "20480MB"},
      {-1025, "-2MB"},         {INT32_MIN, "-2097152MB"}, {INT32_MAX, "2097151MB"},
  };
  for (const Row& row : rows) EXPECT_STREQ(FormatSpaceLabel(row.kilobytes).c_str(), row.label) << row.kilobytes;
}

TEST_F(InstallPath, MeasuresTheDriveTheFirstCharacterNames) {
  struct Row {
    const char* path;
    const char* currentDirectory;
    int32_t free;  // kilobytes
  } rows[] = {
      {"d:\\data", "C:\\Setup", 1023},
      {"D:", "C:\\Setup", 1023},
      {"C:\\Program Files\\Corvane软件", "D:\\", 20971520},
      {"\\data", "D:\\", 1023},                  // rooted: the installer's drive
      {"", "C:\\Setup", 20971520},               // empty: the installer's drive
      {"1:\\x", "D:\\", 1023},                   // not a letter
      {"誠信", "D:\\", 1023},                     // a double-byte character
      {"Q:\\nowhere", "C:\\Setup", -1},          // no such drive
      {"\\data", "\\\\server\\share", -1},       // no drive letter to fall back on
  };
  for (const Row& row : rows) {
    fake::TheWorld().currentDirectory = row.currentDirectory;
    EXPECT_EQ(QueryDiskSpace(row.path, false), row.free) << row.path << " in " << row.currentDirectory;
  }
  EXPECT_EQ(QueryDiskSpace("d:\\data", true), 1023 * 1024);
}

TEST_F(InstallPath, PresetsTheDefaultPathAndFillsTheLabels) {
  PresetInstallPath();
  EXPECT_EQ(Shown(kPathBox), "C:\\Program Files\\Corvane软件");
  EXPECT_EQ(Shown(kFreeSpaceValue), "20480MB");
  EXPECT_EQ(Shown(kTotalSpaceValue), "40960MB");
  // Free space first, then the total.
  EXPECT_EQ(fake::CallsStartingWith("DiskSpaceKilobytes"),
            (std::vector<std::string>{"DiskSpaceKilobytes C:\\ free", "DiskSpaceKilobytes C:\\ total"}));
}

// An installation Windows lists, whose uninstaller is there, is offered:
// one whose uninstaller is gone (a folder deleted by hand) is not.
TEST_F(InstallPath, OffersTheFolderOfTheListedInstallation) {
  const std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup";
  fake::TheWorld().registry[entry + "\\InstallLocation"] = "D:\\Corvane";
  PresetInstallPath();
  EXPECT_EQ(Shown(kPathBox), "C:\\Program Files\\Corvane软件");
  fake::AddFile("D:\\Corvane\\Corvane房产中介系统\\Uninstall\\Uninstall.exe", "MZ");
  PresetInstallPath();
  EXPECT_EQ(Shown(kPathBox), "D:\\Corvane");
}

TEST_F(InstallPath, WithoutAProgramFilesFolderTheBoxHoldsTheNameAlone) {
  fake::TheWorld().specialFolders.erase(38);
  fake::TheWorld().currentDirectory = "D:\\";
  PresetInstallPath();
  EXPECT_EQ(Shown(kPathBox), "Corvane软件");
  // Its first letter names drive C, not the drive the installer was started from.
  EXPECT_EQ(Shown(kFreeSpaceValue), "20480MB");
  EXPECT_EQ(Shown(kTotalSpaceValue), "40960MB");
}

TEST_F(InstallPath, BrowseWritesWhateverTheBrowserGives) {
  PresetInstallPath();
  fake::TheWorld().browseAnswers = {"D:\\", ""};
  OnBrowseClicked();
  EXPECT_EQ(Shown(kPathBox), "D:\\");
  EXPECT_EQ(Shown(kTotalSpaceValue), "1023MB");
  EXPECT_EQ(fake::CallsStartingWith("BrowseForFolder"),
            std::vector<std::string>{"BrowseForFolder 请选择目录"});
  OnBrowseClicked();  // cancelled: the box is emptied, the installer's drive is measured
  EXPECT_EQ(Shown(kPathBox), "");
  EXPECT_EQ(Shown(kFreeSpaceValue), "20480MB");
}

}  // namespace

TEST(InstallDirectoryFrom, EndsWithOneSeparatorAndKeepsADrivesRoot) {
  const struct {
    const char* path;
    const char* directory;
  } rows[] = {
      {"C:\\Program Files\\Corvane软件", "C:\\Program Files\\Corvane软件\\"},
      {"C:\\Program Files\\Corvane软件\\", "C:\\Program Files\\Corvane软件\\"},
      {"D:\\Corvane\\\\", "D:\\Corvane\\"},
      {"D:\\", "D:\\"},
      {"D:", "D:\\"},
      // A last character whose second byte is the code of "\" (俓, 0x81 0x5C
      // in GBK) is no separator.
      {"D:\\数据\\俓", "D:\\数据\\俓\\"},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(InstallDirectoryFrom(Text(row.path)).c_str(), row.directory) << row.path;
  }
}
