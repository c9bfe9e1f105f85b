// The environment and the script's command line that the installation's
// programs get: made of the system's places alone.
#include "install/child_environment.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// The block's "NAME=value" texts, in order; the block must end with an
// empty text (two zero bytes in a row).
std::vector<std::string> Entries(const Text& block) {
  std::vector<std::string> entries;
  const char* p = block.c_str();
  const char* end = p + block.size();
  while (p < end) {
    std::string entry(p);
    entries.push_back(entry);
    p += entry.size() + 1;
  }
  EXPECT_EQ(p, end);            // the last text ends exactly at the block's end,
  EXPECT_EQ(*end, '\0');        // and the terminator closes the block
  return entries;
}

TEST(ChildEnvironment, HoldsTheSystemsPlacesAloneSortedByName) {
  struct Row {
    ChildPlaces places;
    std::vector<std::string> expected;
  } rows[] = {
      {{"C:\\Windows\\system32", "C:\\Windows", "C:\\Windows\\Temp\\CorvaneSetup-1"},
       {"ComSpec=C:\\Windows\\system32\\cmd.exe", "NoDefaultCurrentDirectoryInExePath=1",
        "PATH=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
        "PATHEXT=.COM;.EXE;.BAT;.CMD", "SystemDrive=C:", "SystemRoot=C:\\Windows",
        "TEMP=C:\\Windows\\Temp\\CorvaneSetup-1", "TMP=C:\\Windows\\Temp\\CorvaneSetup-1",
        "windir=C:\\Windows"}},
      // Windows on another drive, in a folder with a GBK name.
      {{"D:\\视窗\\system32", "D:\\视窗", "D:\\视窗\\Temp\\CorvaneSetup-7"},
       {"ComSpec=D:\\视窗\\system32\\cmd.exe", "NoDefaultCurrentDirectoryInExePath=1",
        "PATH=D:\\视窗\\system32;D:\\视窗;D:\\视窗\\system32\\Wbem", "PATHEXT=.COM;.EXE;.BAT;.CMD",
        "SystemDrive=D:", "SystemRoot=D:\\视窗", "TEMP=D:\\视窗\\Temp\\CorvaneSetup-7",
        "TMP=D:\\视窗\\Temp\\CorvaneSetup-7", "windir=D:\\视窗"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> entries = Entries(ChildEnvironment(row.places));
    EXPECT_EQ(entries, row.expected);
    // Windows looks variables up in a block sorted by name without regard to case.
    for (size_t i = 1; i < entries.size(); ++i) {
      std::string a = entries[i - 1].substr(0, entries[i - 1].find('='));
      std::string b = entries[i].substr(0, entries[i].find('='));
      EXPECT_LT(strcasecmp(a.c_str(), b.c_str()), 0) << a << " " << b;
    }
  }
}

TEST(ChildEnvironment, TheScriptRunsWithoutAutoRunOrDelayedExpansionInTwoPairsOfQuotes) {
  struct Row {
    const char* script;
    const char* expected;
  } rows[] = {
      {"C:\\Program Files\\Corvane软件\\az.cmd",
       "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c \"\"C:\\Program Files\\Corvane软件\\az.cmd\"\""},
      // "&" and "!" stay inside the quotes that remain after cmd.exe took the outer pair.
      {"D:\\A&B!x\\az.cmd", "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c \"\"D:\\A&B!x\\az.cmd\"\""},
  };
  for (const Row& row : rows) {
    EXPECT_STREQ(ScriptCommandLine("C:\\Windows\\system32\\cmd.exe", row.script).c_str(),
                 row.expected);
  }
}

}  // namespace
