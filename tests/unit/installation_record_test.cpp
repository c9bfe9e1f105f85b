// What an installation records for its removal: the record's lines, the
// judgement of an installed file against the disk, the shared files' counts
// and the uninstall entry, on the fake machine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "install/install_report.h"
#include "install/installation_record.h"
#include "install/installed_files.h"
#include "install/shared_dlls.h"
#include "install/uninstall_entry.h"
#include "platform/fake/fake.h"
#include "platform/registry.h"
#include "tests/unit/payload_zip_writer.h"

namespace {

// Install folder used by every test below; it ends in a backslash, so an installed file's full
// name is this folder followed directly by the record's relative path.
const std::string kDir = "C:\\Program Files\\Corvane软件\\";

// Matches the callback type ReadRecordText expects: the context is the caller's vector of strings,
// and each line the reader reports is turned back into text with RecordLineText, so the read and
// written lines can be compared as plain strings.
void Collect(const RecordLine& line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(RecordLineText(line).c_str());
}

TEST(InstalledRecord, EveryKindOfLineReadsBackAsItWasWritten) {
  RecordLine lines[4];
  lines[0].kind = RecordKind::Folder;
  lines[0].path = "Corvane房产中介系统\\备份";
  lines[1].kind = RecordKind::File;
  lines[1].path = "Corvane房产中介系统\\说明 文件.txt";  // a blank inside the path
  // A size of 5900000000 needs more than 32 bits, so a reader that narrowed it would not give back
  // the same line.
  lines[1].size = 5900000000ull;                          // beyond 32 bits
  lines[1].crc = 0x0A1B2C3D;
  lines[2].kind = RecordKind::SharedFile;
  lines[2].path = "C:\\windows\\system32\\OdbcFb.dll";
  lines[2].preexisting = true;
  lines[3].kind = RecordKind::SharedKey;
  lines[3].path = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
  // The reader refuses any text that does not begin with the record header, so the lines are
  // appended after it.
  std::string text = kRecordHeader;
  std::vector<std::string> written;
  for (const RecordLine& line : lines) {
    written.push_back(RecordLineText(line).c_str());
    text += written.back();
  }
  // A file line is the kind letter, the size in decimal, the checksum as eight lowercase hex
  // digits, then the path up to the line end, so the blank inside the path survives.
  EXPECT_EQ(written[1], "F 5900000000 0a1b2c3d Corvane房产中介系统\\说明 文件.txt\r\n");
  // A shared file line carries its preexisting flag as 0 or 1 in place of a size and checksum.
  EXPECT_EQ(written[2], "S 1 C:\\windows\\system32\\OdbcFb.dll\r\n");
  std::vector<std::string> read;
  // The reader hands each line to the callback in order; equal vectors show that every kind reads
  // back to the same text it was written as.
  ASSERT_TRUE(ReadRecordText(text.c_str(), Collect, &read));
  EXPECT_EQ(read, written);
}

TEST(InstalledRecord, ATextThatIsNoWholeRecordOfOursIsRefused) {
  const std::string header = kRecordHeader;
  struct Row {
    const char* name;
    std::string text;
    // The reader reports lines as it goes, so a refusal part-way leaves the earlier lines already
    // collected; for "cut in a line" the whole "D a" line is seen before the cut one fails.
    size_t visited;  // lines read before the refusal
  } rows[] = {
      {"another file", "[Database]\r\nPath=DATA.FDB\r\n", 0},
      {"empty", "", 0},
      {"cut in a line", header + "D a\r\nF 1 00000000 a\\b", 1},
      {"unknown kind", header + "X 1 a\r\n", 0},
      {"size not a number", header + "F x 00000000 a\r\n", 0},
      {"size of 2^63 bytes", header + "F 9223372036854775808 00000000 a\r\n", 0},
      {"short checksum", header + "F 1 0000000 a\r\n", 0},
      {"no path", header + "F 1 00000000 \r\n", 0},
      {"absolute path", header + "F 1 00000000 C:\\windows\\win.ini\r\n", 0},
      {"rooted path", header + "D \\windows\r\n", 0},
      {"a level up", header + "D a\r\nF 1 00000000 a\\..\\..\\boot.ini\r\n", 1},
      {"a dot level", header + "D a\\.\r\n", 0},
      {"an empty level", header + "D a\\\\b\r\n", 0},
      {"shared flag not 0 or 1", header + "S 2 C:\\x.dll\r\n", 0},
  };
  for (const Row& row : rows) {
    std::vector<std::string> read;
    EXPECT_FALSE(ReadRecordText(row.text.c_str(), Collect, &read)) << row.name;
    EXPECT_EQ(read.size(), row.visited) << row.name;
  }
  std::vector<std::string> read;
  // The header alone is a valid record with no lines at all.
  EXPECT_TRUE(ReadRecordText(kRecordHeader, Collect, &read));  // a record of nothing
  EXPECT_TRUE(read.empty());
}

// A program file is always the installer's to write and administrators'
// alone: every kind Windows runs or loads from a folder, in any letter case,
// and nothing else.
TEST(InstalledRecord, EveryKindWindowsRunsOrLoadsIsAProgram) {
  for (const char* path : {"a.exe", "b\\c.DLL", "x.ocx", "run.com", "go.bat", "go.CMD", "s.vbs", "s.js", "s.wsf",
                           "p.ps1", "setup.msi", "help.chm", "a.exe.manifest", "a.exe.config", "a.exe.local",
                           "page.hta", "zh-CN\\a.dll.mui", "desk.lnk", "types.tlb"}) {
    EXPECT_TRUE(IsProgramFile(path)) << path;
  }
  // A program is judged by the suffix of the last path part only: "exe" without a dot, a folder
  // named "a.exe", "a.exe.bak" and "a.dllx" are all ordinary files.
  for (const char* path : {"DATA.FDB", "Config.ini", "readme.txt", "logo.jpg", "exe", "a.exe\\notes.txt",
                           "a.exe.bak", "data.json", "a.dllx"}) {
    EXPECT_FALSE(IsProgramFile(path)) << path;
  }
}

TEST(InstalledRecord, AnInstalledFileGoesOnlyAsItWasInstalled) {
  const std::string content = "[Database]\r\nPath=DATA.FDB\r\n";
  RecordLine line;
  line.kind = RecordKind::File;
  line.path = "Corvane房产中介系统\\Config.ini";
  line.size = content.size();
  // zlib's crc32 with a null buffer returns the starting value, so this is the standard CRC-32 of
  // the whole content, as the record stores it.
  line.crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                         reinterpret_cast<const unsigned char*>(content.data()),
                                         static_cast<uint32_t>(content.size())));
  const std::string file = kDir + line.path.c_str();
  struct Row {
    const char* name;
    void (*arrange)(const std::string& file, const std::string& content);
    FileFate fate;
  } rows[] = {
      {"unchanged", [](const std::string& f, const std::string& c) { fake::AddFile(f, c); },
       FileFate::Remove},
      {"grown", [](const std::string& f, const std::string& c) { fake::AddFile(f, c + "x"); },
       FileFate::Changed},
      {"same size, other content",
       [](const std::string& f, const std::string& c) {
         std::string edited = c;
         // Index 12 is the first character after "[Database]\r\n", so the 'P' of "Path" becomes
         // 'Q' and the size stays equal while the checksum differs.
         edited[12] = 'Q';
         fake::AddFile(f, edited);
       },
       FileFate::Changed},
      {"deleted", [](const std::string&, const std::string&) {}, FileFate::Gone},
      {"its folder deleted",
       [](const std::string&, const std::string&) { fake::TheWorld().nodes.erase(kDir + "Corvane房产中介系统"); },
       FileFate::Gone},
      {"held open by the running application",
       [](const std::string& f, const std::string& c) {
         fake::AddFile(f, c);
         // The file exists with the right content but cannot be read, so its fate is Unread rather
         // than Remove or Changed.
         fake::Find(f)->heldByOtherProcess = true;
       },
       FileFate::Unread},
      {"a folder in its place", [](const std::string& f, const std::string&) { fake::AddDirectory(f); },
       FileFate::Changed},
      {"a link in its place",
       [](const std::string& f, const std::string& c) { fake::AddFile(f, c, 0x420); },
       FileFate::Changed},
      {"reached through a linked folder",
       [](const std::string& f, const std::string& c) {
         fake::AddFile(f, c);
         // The file itself is unchanged; only the folder on its path gets the attributes this
         // row's name describes, and that alone must turn Remove into Changed.
         fake::Find(kDir + "Corvane房产中介系统")->attributes = 0x410;
       },
       FileFate::Changed},
  };
  for (const Row& row : rows) {
    fake::Reset();
    // The program folder is added before each row's arrange step, so the "its folder deleted" row
    // can erase it afterwards.
    fake::AddDirectory(kDir + "Corvane房产中介系统");
    row.arrange(file, content);
    EXPECT_EQ(JudgeInstalledFile(Text(kDir.c_str()), line), row.fate) << row.name;
  }
}

// An archive that lists no folders of its own still has its files' folders
// recorded, each once and before what lies in it, so that the removal takes
// them away again.
TEST(InstalledRecord, FoldersAreRecordedFromTheFilesPathsToo) {
  fake::Reset();
  fake::AddDirectory(kDir + "Corvane房产中介系统\\Uninstall");  // as the installation holds it
  fake::AddFile(kDir + "zwj.zip", WriteZip({ZipFile("Corvane房产中介系统/报表/月报.xls", "a"),
                                            ZipFile("Corvane房产中介系统/报表/年报.xls", "b"),
                                            ZipDirectory("Corvane房产中介系统/备份/"),
                                            ZipFile("Corvane房产中介系统/Corvane房产中介系统.exe", "MZ")}));
  // The machine is noted before the archive and the record is written last, in the order an
  // installation runs them.
  NoteMachineBeforeInstall(Text(kDir.c_str()));
  InstallFailure failure;
  ASSERT_TRUE(NoteInstalledArchive((kDir + "zwj.zip").c_str(), &failure));
  ASSERT_TRUE(RecordInstallation(Text(kDir.c_str()), &failure)) << failure.reason.c_str();
  fake::Node* record = fake::Find(kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.dat");
  ASSERT_NE(record, nullptr);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadRecordText(record->data.c_str(), Collect, &lines));
  std::vector<std::string> folders;
  for (const std::string& line : lines) {
    if (line.rfind("D ", 0) == 0) folders.push_back(line);
  }
  // The first folder and the one holding both report files come only from file paths, each listed
  // once; the backup folder comes from the archive's own entry, and the Uninstall folder is not
  // among the lines.
  EXPECT_EQ(folders, (std::vector<std::string>{"D Corvane房产中介系统\r\n", "D Corvane房产中介系统\\报表\r\n",
                                               "D Corvane房产中介系统\\备份\r\n"}));
}

TEST(SharedFiles, CountsFollowWindowsConventionAndNeverTakeAFileThatWasThere) {
  struct Install {
    const char* name;
    // counted says our installation already counted the file, existed that the file was on disk,
    // hasCount that the registry held a count.
    bool counted, existed, hasCount;
    // A file found on disk with no count, or with a count of 0, goes to 2: one for whoever put it
    // there and one for us; a count of 3 goes to 4, and a count already ours is left as it is.
    uint32_t count, after;
  } installs[] = {
      {"first installation on a clean machine", false, false, false, 0, 1},
      {"first installation over an uncounted file", false, true, false, 0, 2},
      {"first installation over a file counted 0", false, true, true, 0, 2},
      {"first installation beside another program", false, true, true, 3, 4},
      {"second installation of ours", true, false, true, 1, 1},
      {"second installation of ours beside another", true, true, true, 4, 4},
      {"second installation, the count lost meanwhile", true, false, false, 0, 1},
  };
  for (const Install& row : installs) {
    EXPECT_EQ(SharedCountAfterInstall(row.counted, row.existed, row.hasCount, row.count), row.after)
        << row.name;
  }
  struct Uninstall {
    const char* name;
    bool preexisting, hasCount;
    uint32_t count;
    bool writeCount;
    uint32_t after;
    bool deleteValue, removeFile;
  } uninstalls[] = {
      {"at 2: another program still uses it", false, true, 2, true, 1, false, false},
      {"at 1: ours alone", false, true, 1, false, 0, true, true},
      {"at 1, there before us", true, true, 1, false, 0, true, false},
      {"at 3, there before us", true, true, 3, true, 2, false, false},
      {"no count: nobody can tell", false, false, 0, false, 0, false, false},
      {"count 0: nobody can tell", false, true, 0, false, 0, false, false},
  };
  for (const Uninstall& row : uninstalls) {
    // Only a count of 1 deletes the value, and the file goes only when it was not there before us;
    // without a count, or with a count of 0, nothing is written or deleted.
    SharedRelease release = SharedCountAfterUninstall(row.preexisting, row.hasCount, row.count);
    EXPECT_EQ(release.writeCount, row.writeCount) << row.name;
    if (row.writeCount) {
      EXPECT_EQ(release.count, row.after) << row.name;
    }
    EXPECT_EQ(release.deleteValue, row.deleteValue) << row.name;
    EXPECT_EQ(release.removeFile, row.removeFile) << row.name;
  }
}

TEST(SharedFiles, AnInstallationAndTwoRemovalsMoveTheRegistryValue) {
  fake::Reset();
  const char* path = "C:\\windows\\system32\\OdbcFb.dll";
  const std::string value = std::string(kSharedDllsKey) + "\\" + path;
  fake::TheWorld().registryNumbers[value] = 1;  // another program's
  // The count of 1 plus this installation gives 2, read from the registry but not stored.
  EXPECT_EQ(PlanSharedReference(path, false, true), 2u);
  EXPECT_EQ(fake::TheWorld().registryNumbers[value], 1u);  // planning writes nothing
  fake::TheWorld().registryNumbers[value] = 2;
  SharedRelease release = PlanSharedRelease(path, false);
  EXPECT_FALSE(release.removeFile);
  EXPECT_EQ(fake::TheWorld().registryNumbers[value], 2u);  // planning writes nothing
  // Storing the first release lowers 2 to 1 and keeps the file; the second release at 1 deletes
  // the value, so the key no longer holds it.
  ASSERT_TRUE(StoreSharedRelease(path, release));
  EXPECT_EQ(fake::TheWorld().registryNumbers[value], 1u);
  release = PlanSharedRelease(path, false);
  EXPECT_TRUE(release.removeFile);
  ASSERT_TRUE(StoreSharedRelease(path, release));
  EXPECT_EQ(fake::TheWorld().registryNumbers.count(value), 0u);
}

TEST(UninstallEntry, NamesTheProgramItsPlaceItsRemovalAndItsSize) {
  EntryValue values[kEntryValueCount];
  // 2 * 1024 * 1024 + 1 bytes is 2097153, which divided by 1024 is just over 2048, so the size is
  // given as 2049 kilobytes.
  DescribeUninstallEntry(Text(kDir.c_str()), 2 * 1024 * 1024 + 1, InstallDate{2026, 3, 7}, values);
  struct Row {
    const char* name;
    std::string text;  // "" for a number
    uint32_t number;
  } rows[] = {
      {"DisplayName", "Corvane房产中介系统", 0},
      {"DisplayVersion", CORVANE_VERSION, 0},
      {"Publisher", "Corvane", 0},
      {"InstallLocation", "C:\\Program Files\\Corvane软件", 0},
      {"DisplayIcon", kDir + "Corvane房产中介系统\\Corvane房产中介系统.exe", 0},
      {"UninstallString", "\"" + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe\"", 0},
      {"QuietUninstallString", "\"" + kDir + "Corvane房产中介系统\\Uninstall\\Uninstall.exe\" /S", 0},
      {"EstimatedSize", "", 2049},  // kilobytes, rounded up
      {"InstallDate", "20260307", 0},
      {"NoModify", "", 1},
      {"NoRepair", "", 1},
  };
  for (const Row& row : rows) {
    const EntryValue* found = nullptr;
    for (const EntryValue& value : values) {
      if (std::string(value.name) == row.name) found = &value;
    }
    ASSERT_NE(found, nullptr) << row.name;
    // The number flag must be set exactly for the rows that expect a number, that is, where the
    // expected text is empty.
    EXPECT_EQ(found->number, row.text.empty()) << row.name;
    if (row.text.empty()) {
      EXPECT_EQ(found->value, row.number) << row.name;
    } else {
      EXPECT_STREQ(found->text.c_str(), row.text.c_str()) << row.name;
    }
  }
  // A drive's root keeps its "\".
  DescribeUninstallEntry(Text("D:\\"), 0, InstallDate{2026, 12, 31}, values);
  // Index 3 is taken to be InstallLocation; elsewhere the location is written without kDir's
  // trailing backslash, but a drive's root keeps it.
  EXPECT_STREQ(values[3].text.c_str(), "D:\\");
}

TEST(UninstallEntry, IsWrittenReadBackAndRemoved) {
  fake::Reset();
  EntryValue values[kEntryValueCount];
  DescribeUninstallEntry(Text(kDir.c_str()), 4096, InstallDate{2026, 1, 2}, values);
  ASSERT_TRUE(WriteUninstallEntry(values));
  const std::string key = kUninstallKey;
  EXPECT_EQ(fake::TheWorld().registry[key + "\\DisplayName"], "Corvane房产中介系统");
  // 4096 bytes are exactly 4 kilobytes, so no rounding up happens here.
  EXPECT_EQ(fake::TheWorld().registryNumbers[key + "\\EstimatedSize"], 4u);
  EXPECT_EQ(fake::TheWorld().registryNumbers[key + "\\NoRepair"], 1u);
  // Removing the entry takes the whole key and every value under it away, and removing it again
  // when it is gone still succeeds.
  EXPECT_TRUE(RemoveUninstallEntry());
  EXPECT_FALSE(platform::MachineRegistryKeyExists(kUninstallKey));
  EXPECT_TRUE(fake::TheWorld().registry.empty());
  EXPECT_TRUE(RemoveUninstallEntry());  // nothing there: nothing to do
  // With the fake registry set to fail writes, writing the entry must report failure.
  fake::TheWorld().registryWriteError = 5;
  EXPECT_FALSE(WriteUninstallEntry(values));
}

}  // namespace
