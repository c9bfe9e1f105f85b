// The fake must resolve paths and refuse files the way Windows does, or the
// tests built on it prove nothing.
#include "platform/fake/fake.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/com.h"
#include "platform/process.h"
#include "platform/services.h"

namespace {

class Fake : public ::testing::Test {
 protected:
  // Resets the shared fake world before every test, so files, handles and flags from one test
  // never reach another.
  void SetUp() override { fake::Reset(); }
};

// Checks how paths are resolved. Drive letters are upper-cased and "." and ".." are collapsed. A
// bare "C:" gives C's current directory, C:\Setup, while "D:" has none and gives its root. A
// server without a share, like an empty path, gives the empty key.
TEST_F(Fake, ResolvesPathsAgainstTheCurrentDirectory) {
  struct Row {
    const char* path;
    const char* key;
  } rows[] = {
      {"C:", "C:\\Setup"},          {"c:\\x\\..\\y\\.\\z\\", "C:\\y\\z"},
      {"rel\\a", "C:\\Setup\\rel\\a"}, {"\\top", "C:\\top"},
      {"D:", "D:\\"},               {"\\\\srv\\share\\d", "\\\\srv\\share\\d"},
      {"\\\\srv", ""},              {"", ""},
      {"C:\\誠\\a", "C:\\誠\\a"},
  };
  for (const Row& row : rows) EXPECT_EQ(fake::Resolve(row.path), row.key) << row.path;
}

// ASCII letters match without case. In a double-byte character, the second byte is compared
// exactly, even when it falls in the ASCII letter range.
TEST_F(Fake, ComparesAsciiWithoutCaseButNeverFoldsASecondByte) {
  fake::AddDirectory("C:\\Data");
  EXPECT_NE(fake::Find("c:\\DATA"), nullptr);
  // 0xB1 0x61 and 0xB1 0x41 are different double-byte characters.
  const std::string lower = std::string("C:\\") + static_cast<char>(0xB1) + 'a';
  const std::string upper = std::string("C:\\") + static_cast<char>(0xB1) + 'A';
  fake::AddDirectory(lower);
  EXPECT_EQ(fake::Find(upper), nullptr);
}

// Creating for write is refused for each of these: a read-only file, a hidden file, a file held by
// another process, a file whose parent folder is missing, and an existing folder. A refused create
// leaves the old bytes untouched.
TEST_F(Fake, RefusesToReplaceProtectedOrOpenFiles) {
  fake::AddFile("C:\\ro.txt", "old", platform::kAttributeReadOnly);
  fake::AddFile("C:\\hidden.txt", "old", platform::kAttributeHidden);
  fake::AddFile("C:\\busy.txt", "old");
  fake::Find("C:\\busy.txt")->heldByOtherProcess = true;
  for (const char* path : {"C:\\ro.txt", "C:\\hidden.txt", "C:\\busy.txt", "C:\\missing\\x",
                           "C:\\Program Files"}) {
    EXPECT_EQ(platform::CreateForWrite(path), nullptr) << path;
  }
  EXPECT_EQ(fake::Find("C:\\ro.txt")->data, "old");
  platform::FileHandle file = platform::CreateForWrite("C:\\new.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(platform::CreateForWrite("C:\\new.txt"), nullptr);  // opened without sharing
  EXPECT_EQ(platform::OpenForRead("C:\\new.txt"), nullptr);
  // Closing the only handle ends the exclusive open, so the next create succeeds.
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_NE(platform::CreateForWrite("C:\\new.txt"), nullptr);
}

// With 3 free bytes, a 6-byte write still reports success with only 3 written. The next write
// finds 0 free and fails with 0 written. The diskFull flag makes writes fail even when freeBytes
// is 100, and leaves the file empty.
TEST_F(Fake, ANearlyFullDriveTakesWhatFitsAndAFullOneNothing) {
  fake::TheWorld().drives['C'].freeBytes = 3;
  platform::FileHandle file = platform::CreateForWrite("C:\\p.bin");
  uint32_t written = 99;
  EXPECT_TRUE(platform::WriteToFile(file, "abcdef", 6, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_FALSE(platform::WriteToFile(file, "g", 1, &written));
  EXPECT_EQ(written, 0u);
  platform::CloseFile(file);
  EXPECT_EQ(fake::Find("C:\\p.bin")->data, "abc");
  fake::TheWorld().diskFull = true;
  fake::TheWorld().drives['C'].freeBytes = 100;
  file = platform::CreateForWrite("C:\\q.bin");
  EXPECT_FALSE(platform::WriteToFile(file, "abc", 3, &written));
  platform::CloseFile(file);
  EXPECT_EQ(fake::Find("C:\\q.bin")->data, "");
}

// Shows which file each command line starts. An unquoted line with spaces is matched against the
// files that exist. A bare "Regsvr32" is found in the system folder and named in lowercase. A
// quoted path is taken whole. A line that names no existing file starts nothing.
TEST_F(Fake, FindsProgramsTheWayCreateProcessReadsAnUnquotedLine) {
  fake::AddFile("C:\\Program Files\\Corvane软件\\zj.exe", "MZ");
  fake::AddFile("C:\\Program Files\\Corvane软件\\az.cmd", "copy");
  struct Row {
    const char* line;
    const char* program;  // "" when nothing starts
  } rows[] = {
      {"C:\\Program Files\\Corvane软件\\zj.exe /silent", "C:\\Program Files\\Corvane软件\\zj.exe"},
      {"C:\\Program Files\\Corvane软件\\az.cmd", "C:\\Program Files\\Corvane软件\\az.cmd"},
      {"Regsvr32 /s C:\\windows\\system32\\FlexCell.ocx", "C:\\windows\\system32\\regsvr32.exe"},
      {"\"C:\\Program Files\\Corvane软件\\zj.exe\" /silent", "C:\\Program Files\\Corvane软件\\zj.exe"},
      {"C:\\Program Files\\Corvane软件\\missing.exe /silent", ""},
  };
  for (const Row& row : rows) {
    // Clears the process list for each row, so the size check below counts only that row's start.
    fake::TheWorld().processes.clear();
    platform::ProcessHandle process = platform::StartProcess(row.line, platform::kShowNormal, nullptr);
    if (row.program[0] == '\0') {
      EXPECT_EQ(process, nullptr) << row.line;
      continue;
    }
    ASSERT_NE(process, nullptr) << row.line;
    platform::CloseProcess(process);
    ASSERT_EQ(fake::TheWorld().processes.size(), 1u);
    EXPECT_EQ(fake::TheWorld().processes[0].program, row.program);
  }
}

}  // namespace

namespace {

// Opening an unknown service gives null. Stopping a running service leaves it stop-pending, and
// stopping a stopped one fails. A null handle cannot be queried. Closing every handle brings the
// open count back to zero. A non-administrator cannot open the manager to create services.
TEST_F(Fake, ServicesAnswerLikeTheServiceControlManager) {
  fake::TheWorld().services["Running"].state = platform::kServiceRunning;
  fake::TheWorld().services["Stopped"].state = platform::kServiceStopped;
  platform::ServiceHandle manager = platform::OpenServiceManager(platform::kManagerAllAccess);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(platform::OpenServiceByName(manager, "Missing", platform::kServiceAllAccess), nullptr);
  platform::ServiceHandle running = platform::OpenServiceByName(manager, "Running", platform::kServiceAllAccess);
  platform::ServiceHandle stopped = platform::OpenServiceByName(manager, "Stopped", platform::kServiceAllAccess);
  uint32_t state = 0;
  EXPECT_TRUE(platform::QueryServiceState(running, &state));
  EXPECT_EQ(state, platform::kServiceRunning);
  EXPECT_TRUE(platform::SendStopControl(running));
  EXPECT_FALSE(platform::SendStopControl(stopped));
  EXPECT_FALSE(platform::QueryServiceState(nullptr, &state));
  EXPECT_EQ(fake::TheWorld().services["Running"].state, platform::kServiceStopPending);
  platform::CloseService(running);
  platform::CloseService(stopped);
  platform::CloseService(manager);
  EXPECT_EQ(fake::TheWorld().openServiceHandles, 0);
  fake::TheWorld().userIsAdmin = false;
  EXPECT_EQ(platform::OpenServiceManager(platform::kManagerCreateService), nullptr);
}

// Class text that is not a class-id string fails to parse. Creating a class absent from the table
// fails with the code checked below. The operator[] use at the next step adds the table entry.
// Once the entry rejects remote contexts, kContextAll gives kInvalidArgument and kContextNoRemote
// succeeds. Releasing the object brings the live count back to zero.
TEST_F(Fake, ComClassesAreCreatedRunAndReleasedByTheirTable) {
  const char* grid = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
  platform::ClassId id;
  EXPECT_FALSE(platform::ClassIdFromText("Not.Registered", &id));
  ASSERT_TRUE(platform::ClassIdFromText(grid, &id));
  int32_t result = 0;
  EXPECT_EQ(platform::CreateComObject(id, platform::kContextAll, &result), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(result), 0x80040154u);
  fake::TheWorld().comClasses[grid].rejectsRemote = true;
  EXPECT_EQ(platform::CreateComObject(id, platform::kContextAll, &result), nullptr);
  EXPECT_EQ(result, platform::kInvalidArgument);
  platform::ComObject object = platform::CreateComObject(id, platform::kContextNoRemote, &result);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(platform::RunComObject(object));
  platform::ReleaseComObject(object);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
}

}  // namespace
