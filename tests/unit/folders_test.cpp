// GetSpecialFolder: the shell's path with one separator appended.
#include "location/folders.h"

#include <gtest/gtest.h>

#include "platform/fake/fake.h"

namespace {

TEST(SpecialFolders, AppendsOneSeparatorToWhatTheShellGives) {
  struct Row {
    const char* shellPath;  // null: the shell knows no path for the code
    const char* result;
  } rows[] = {
      {"C:\\Program Files", "C:\\Program Files\\"},
      {"D:\\", "D:\\\\"},  // a drive root keeps its own separator and gets another
      {"C:\\windows\\system32", "C:\\windows\\system32\\"},
      {"C:\\用户\\誠", "C:\\用户\\誠\\"},
      {"", ""},
      {nullptr, ""},
  };
  for (const Row& row : rows) {
    fake::Reset();
    fake::TheWorld().specialFolders.erase(38);
    if (row.shellPath) fake::TheWorld().specialFolders[38] = row.shellPath;
    EXPECT_STREQ(GetSpecialFolder(38).c_str(), row.result);
  }
}

TEST(SpecialFolders, AsksTheShellAgainAtEveryCall) {
  fake::Reset();
  EXPECT_STREQ(GetSpecialFolder(0).c_str(), "C:\\users\\user\\Desktop\\");
  fake::TheWorld().specialFolders[0] = "E:\\Desk";
  EXPECT_STREQ(GetSpecialFolder(0).c_str(), "E:\\Desk\\");
  EXPECT_EQ(fake::CallsStartingWith("SpecialFolderPath 0").size(), 2u);
}

}  // namespace
