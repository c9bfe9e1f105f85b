// The environment and the script's command line that the installation's
// programs get: the machine's own environment under the system's places.
#include "install/child_environment.h"

#include <gtest/gtest.h>
#include <ctype.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"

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

// Windows' order of two entries' names: upper-cased, byte by byte.
bool NameBefore(const std::string& a, const std::string& b) {
  std::string x = a.substr(0, a.find('=', 1)), y = b.substr(0, b.find('=', 1));
  for (char& c : x) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (char& c : y) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return x < y;
}

TEST(ChildEnvironment, IsTheMachinesOwnWithTheSystemsPlacesOverItSortedByName) {
  // As Windows gives it to a process of the system (unsorted, "Path" in its
  // own case, the system's TEMP), with a variable ours replace in each form.
  const std::vector<std::string> machine = {
      "ComSpec=C:\\Windows\\system32\\cmd.exe", "NUMBER_OF_PROCESSORS=2", "OS=Windows_NT",
      "Path=C:\\Windows\\system32;C:\\Tools\\bin", "PATHEXT=.COM;.EXE;.BAT;.CMD;.VBS;.JS",
      "PROCESSOR_ARCHITECTURE=x86", "TEMP=C:\\Windows\\TEMP", "tmp=C:\\Windows\\TEMP",
      "USERNAME=SYSTEM", "WINDIR=C:\\Windows", "ALLUSERSPROFILE=C:\\ProgramData",
      "ProgramData=C:\\ProgramData", "COMPUTERNAME=PC-7", "ProgramFiles=C:\\Program Files (x86)",
      "ProgramFiles(x86)=C:\\Program Files (x86)",
      "CommonProgramFiles=C:\\Program Files (x86)\\Common Files", "SystemDrive=C:",
      "SystemRoot=C:\\Windows", "USERPROFILE=C:\\Users\\Default"};
  const std::vector<std::string> ours = {
      "ComSpec=C:\\Windows\\system32\\cmd.exe", "NoDefaultCurrentDirectoryInExePath=1",
      "PATH=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
      "PATHEXT=.COM;.EXE;.BAT;.CMD", "SystemDrive=C:", "SystemRoot=C:\\Windows",
      "TEMP=C:\\Windows\\Temp\\cs-5f3a", "TMP=C:\\Windows\\Temp\\cs-5f3a", "windir=C:\\Windows"};
  const ChildPlaces places = {"C:\\Windows\\system32", "C:\\Windows", "C:\\Windows\\Temp\\cs-5f3a"};
  struct Row {
    const char* name;
    ChildPlaces places;
    std::vector<std::string> machine;  // none: it cannot be read
    std::vector<std::string> expected;
  } rows[] = {
      {"the machine's variables, ours in place of its own", places, machine,
       {"ALLUSERSPROFILE=C:\\ProgramData", "CommonProgramFiles=C:\\Program Files (x86)\\Common Files",
        "COMPUTERNAME=PC-7", "ComSpec=C:\\Windows\\system32\\cmd.exe",
        "NoDefaultCurrentDirectoryInExePath=1", "NUMBER_OF_PROCESSORS=2", "OS=Windows_NT",
        "PATH=C:\\Windows\\system32;C:\\Windows;C:\\Windows\\system32\\Wbem",
        "PATHEXT=.COM;.EXE;.BAT;.CMD", "PROCESSOR_ARCHITECTURE=x86", "ProgramData=C:\\ProgramData",
        "ProgramFiles=C:\\Program Files (x86)", "ProgramFiles(x86)=C:\\Program Files (x86)",
        "SystemDrive=C:", "SystemRoot=C:\\Windows", "TEMP=C:\\Windows\\Temp\\cs-5f3a",
        "TMP=C:\\Windows\\Temp\\cs-5f3a", "USERNAME=SYSTEM", "USERPROFILE=C:\\Users\\Default",
        "windir=C:\\Windows"}},
      {"the machine's environment cannot be read: ours alone", places, {}, ours},
      // Windows on another drive, in a folder with a GBK name.
      {"Windows in a GBK folder on D:",
       {"D:\\视窗\\system32", "D:\\视窗", "D:\\视窗\\Temp\\cs-07"},
       {"OS=Windows_NT", "windir=D:\\视窗", "ProgramData=D:\\数据"},
       {"ComSpec=D:\\视窗\\system32\\cmd.exe", "NoDefaultCurrentDirectoryInExePath=1", "OS=Windows_NT",
        "PATH=D:\\视窗\\system32;D:\\视窗;D:\\视窗\\system32\\Wbem", "PATHEXT=.COM;.EXE;.BAT;.CMD",
        "ProgramData=D:\\数据", "SystemDrive=D:", "SystemRoot=D:\\视窗", "TEMP=D:\\视窗\\Temp\\cs-07",
        "TMP=D:\\视窗\\Temp\\cs-07", "windir=D:\\视窗"}},
  };
  for (const Row& row : rows) {
    fake::Reset();
    fake::TheWorld().machineEnvironment = row.machine;
    std::vector<std::string> entries = Entries(ChildEnvironment(row.places));
    EXPECT_EQ(entries, row.expected) << row.name;
    // Windows looks variables up in a block sorted by name without regard to case.
    for (size_t i = 1; i < entries.size(); ++i) {
      EXPECT_TRUE(NameBefore(entries[i - 1], entries[i])) << entries[i - 1] << " " << entries[i];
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
