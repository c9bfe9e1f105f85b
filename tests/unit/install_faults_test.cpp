// Cut off at every change: an installation, an upgrade and a removal are
// stopped right before each change they make to the fake machine (the
// process is killed there, or the power goes and what was not flushed is
// lost), then run again. Each time the machine ends as a clean run leaves
// it, and the files the user changed are byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/uninstaller.h"
#include "app/wizard_state.h"
#include "install/install_journal.h"
#include "install/installed_files.h"
#include "install/install_report.h"
#include "platform/fake/fake.h"
#include "platform/registry.h"
#include "tests/unit/uninstaller_copy.h"

namespace {

const std::string kDir = "C:\\Program Files\\Corvane软件\\";
const std::string kApp = kDir + "Corvane房产中介系统\\";
const std::string kSystem = "C:\\windows\\system32\\";
const std::string kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver";
const std::string kCounts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const char kGridClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";

// Thrown right before the chosen change: the process stops there.
struct Cut {};

// The calls that change the machine.
bool IsChange(const std::string& call) {
  for (const char* kind :
       {"MakeDirectory ", "MakeAdminOnlyFolder ", "CreateNewFile ", "CreateAdminOnlyFile ", "CreateForWrite ",
        "CopyFile ", "MoveWithoutCopy ", "RemoveFile ", "RemoveEmptyDirectory ", "SetAttributes ",
        "WriteMachineRegistry", "DeleteMachineRegistry", "StartProgram ", "WriteShellLink ", "WriteLabel ",
        "RemoveAtRestart ", "WriteFolderDacl ", "MakeFolderWithRights ", "StartProcess ", "OpenExistingForUpdate ",
        "SetHeldAttributes ", "DeleteByHandle "}) {
    if (call.rfind(kind, 0) == 0) return true;
  }
  return false;
}

// A machine as the user's PC is before the first installation: another
// program already uses OdbcFb.dll and counts it, and the programs the
// installer starts do what they do on Windows.
void PrepareMachine() {
  fake::Reset();
  fake::World& world = fake::TheWorld();
  fake::AddFile(kSystem + "OdbcFb.dll", "another program's driver");
  world.registryKeys.insert(kCounts);  // there on every Windows
  world.registryNumbers[kCounts + "\\" + kSystem + "OdbcFb.dll"] = 1;
  world.comClasses[kGridClass].registered = false;
  RunUninstallerCopies();
  // The server's setup runs from the programs' temporary folder, named by 16
  // of the fake's random bytes, which follow each other from 0 and wrap: one
  // of sixteen names, whichever runs come before.
  for (int first = 0; first < 256; first += 16) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(first + i);
    std::string name = std::string("C:\\windows\\Temp\\CorvaneSetup-") + HexBytes(bytes, sizeof(bytes)).c_str();
    world.programEffects[name + "\\zj.exe"] = [](const std::string&) {
      for (const char* service : {"FirebirdServerDefaultInstance", "FirebirdGuardianDefaultInstance"}) {
        fake::TheWorld().services[service].state = 4;
      }
    };
  }
  world.programEffects[kSystem + "cmd.exe"] = [](const std::string&) {
    fake::World& w = fake::TheWorld();
    w.registryKeys.insert(kDriverKey);
    w.registry[kDriverKey + "\\Driver"] = kSystem + "odbcFb.dll";
    w.registry[kDriverKey + "\\Setup"] = kSystem + "odbcFb.dll";
    w.registry[kDriverKey + "\\FileExtns"] = "*.fdb,*gdb";
    w.registryNumbers[kDriverKey + "\\UsageCount"] = 1;
  };
  world.programEffects[kSystem + "regsvr32.exe"] = [](const std::string& line) {
    bool unregister = line.find(" /u ") != std::string::npos;
    fake::TheWorld().comClasses[kGridClass].registered = !unregister && fake::Find(kSystem + "FlexCell.ocx");
  };
}

// What Windows does when the process ends: its handles close, its mutex
// goes, and nothing of it acts any more.
void ProcessEnded() {
  fake::World& world = fake::TheWorld();
  world.afterCall = nullptr;
  CloseInstallLog();
  SetLogKind(kInstallLogKind);  // a new process logs as the installer until told otherwise
  for (auto& node : world.nodes) {
    node.second.writer = false;
    node.second.readers = 0;
    node.second.holds = 0;
  }
  world.mutexes.clear();
}

// The machine, less what differs between runs of the same work: the logs,
// and the uninstaller's own copy waiting for the next start of Windows.
std::string Machine() {
  const fake::World& world = fake::TheWorld();
  std::ostringstream out;
  for (const auto& node : world.nodes) {
    const std::string& path = node.first;
    if (path.find(".log") != std::string::npos) continue;
    if (path.find("\\Temp\\CorvaneUninstall-") != std::string::npos) continue;
    out << path << (node.second.directory ? " dir " : " file ") << node.second.attributes << " label "
        << node.second.label.present << "/" << node.second.label.level << " others "
        << node.second.othersMayWrite << node.second.othersAddFilesOnly << " bytes "
        << std::hash<std::string>()(node.second.data) << "\n";
  }
  for (const auto& value : world.registry) out << "reg " << value.first << "=" << value.second << "\n";
  for (const auto& value : world.registryNumbers) out << "num " << value.first << "=" << value.second << "\n";
  for (const auto& key : world.registryKeys) out << "key " << key << "\n";
  for (const auto& com : world.comClasses) out << "com " << com.first << " " << com.second.registered << "\n";
  return out.str();
}

// The lines of a that b lacks ("+ ") and of b that a lacks ("- ").
std::string Difference(const std::string& a, const std::string& b) {
  auto lines = [](const std::string& text) {
    std::map<std::string, int> set;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) ++set[line];
    return set;
  };
  std::map<std::string, int> left = lines(a), right = lines(b);
  std::string out;
  for (const auto& line : left) {
    auto other = right.find(line.first);
    if (other == right.end() || other->second != line.second) out += "+ " + line.first + "\n";
  }
  for (const auto& line : right) {
    auto other = left.find(line.first);
    if (other == left.end() || other->second != line.second) out += "- " + line.first + "\n";
  }
  return out;
}

int InstallSilently() {
  try {
    return RunWizard("/S");
  } catch (const fake::ProcessEnded& ended) {
    return ended.exitCode;
  }
}

// An earlier version's installation in C:\Corvane, where others may change
// every level as the drive's root passes it on (that version re-secured
// nothing), after a day of work.
const std::string kOpenPlace = "C:\\Corvane";

void EarlierOpenInstallation() {
  PrepareMachine();
  try {
    ASSERT_EQ(RunWizard("/S /D=C:\\Corvane"), 0);
  } catch (const fake::ProcessEnded&) {
  }
  ProcessEnded();
  for (auto& node : fake::TheWorld().nodes) {
    if (node.first.rfind(kOpenPlace, 0) != 0) continue;
    node.second.othersMayWrite = true;
    node.second.othersAddFilesOnly = false;
    node.second.dacl.clear();
  }
  fake::Find(kOpenPlace + "\\Corvane房产中介系统\\DATA.FDB")->data += "the agency's rows";
}

int InstallSilentlyInto(const char* arguments) {
  try {
    return RunWizard(arguments);
  } catch (const fake::ProcessEnded& ended) {
    return ended.exitCode;
  }
}

int RemoveSilently() {
  fake::TheWorld().modulePath = kApp + "Uninstall\\Uninstall.exe";
  return RunUninstaller("/S");
}

// The user's day of work after the installation.
void WorkADay() {
  fake::Find(kApp + "DATA.FDB")->data += "the agency's rows";
  fake::Find(kApp + "Config.ini")->data += "; edited";
  fake::AddFile(kApp + "我的笔记.txt", "a note");
}

// The files the user changed or made, by path.
std::map<std::string, std::string> UsersFiles() {
  std::map<std::string, std::string> files;
  for (const char* name : {"DATA.FDB", "Config.ini", "我的笔记.txt"}) {
    fake::Node* node = fake::Find(kApp + name);
    files[name] = node ? node->data : "(gone)";
  }
  return files;
}

// How the work is cut off.
enum class CutKind {
  kKill,               // the process is killed: everything it wrote stays
  kPowerNamesLost,     // the power goes: what was not flushed is lost
  kPowerNamesKept,     // ... but the file system's log had reached the disk
};

// Runs work with the process cut off right before its n-th change; true
// when the cut happened (false: work has fewer changes than n), with *at
// naming the change it did not make.
bool CutOffAt(int n, CutKind kind, const std::function<void()>& work, std::string* at) {
  if (kind != CutKind::kKill) fake::TrackDurability();
  int seen = 0;
  fake::TheWorld().afterCall = [&](const std::string& call) {
    if (IsChange(call) && ++seen == n) {
      *at = call;
      throw Cut{};
    }
  };
  bool cut = false;
  try {
    work();
  } catch (const Cut&) {
    cut = true;
  }
  if (kind == CutKind::kPowerNamesLost) fake::CutPower(fake::PowerCut::kNamesLost);
  if (kind == CutKind::kPowerNamesKept) fake::CutPower(fake::PowerCut::kNamesKept);
  fake::TheWorld().disk = fake::Disk();  // a run that was not cut: nothing more is tracked
  ProcessEnded();
  return cut;
}

struct Scenario {
  const char* name;
  bool dayOfWork;                // the user changed files before the work
  std::function<void()> before;  // the machine the work starts on
  std::function<void()> work;    // cut off at each of its changes
  std::function<void()> rerun;   // what the user does next
  bool journaled = true;         // the next start undoes a cut run (the removal reruns instead)
};

TEST(CutOff, EveryInterruptedRunEndsAsACleanRunLeavesTheMachine) {
  const std::vector<Scenario> scenarios = {
      {"first installation", false, [] { PrepareMachine(); }, [] { InstallSilently(); },
       [] { EXPECT_EQ(InstallSilently(), 0); }},
      {"upgrade over a day of work", true,
       [] {
         PrepareMachine();
         ASSERT_EQ(InstallSilently(), 0);
         ProcessEnded();
         WorkADay();
       },
       [] { InstallSilently(); }, [] { EXPECT_EQ(InstallSilently(), 0); }},
      {"upgrade where others could change the place", false, [] { EarlierOpenInstallation(); },
       [] { InstallSilentlyInto("/S /D=C:\\Corvane"); },
       [] { EXPECT_EQ(InstallSilentlyInto("/S /D=C:\\Corvane"), 0); }},
      {"removal after a day of work", true,
       [] {
         PrepareMachine();
         ASSERT_EQ(InstallSilently(), 0);
         ProcessEnded();
         WorkADay();
       },
       [] { RemoveSilently(); },
       [] {
         // The removal is run again from the list of programs; once its
         // own file has left, the entry leads nowhere, and installing again
         // before removing is what remains to the user: for the entry, or
         // for the uninstaller's empty folder when the cut came between the
         // uninstaller's deletion and its folder's.
         if (!fake::Find(kApp + "Uninstall\\Uninstall.exe")) {
           if (!platform::MachineRegistryKeyExists(
                   "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup") &&
               !fake::Find(kApp + "Uninstall")) {
             return;
           }
           ASSERT_EQ(InstallSilently(), 0);
           ProcessEnded();
         }
         EXPECT_EQ(RemoveSilently(), 0);
       },
       false},
  };
  for (const Scenario& scenario : scenarios) {
    // The clean run, for comparison.
    scenario.before();
    std::map<std::string, std::string> users = UsersFiles();
    scenario.work();
    ProcessEnded();
    const std::string clean = Machine();
    if (scenario.dayOfWork) {
      EXPECT_EQ(UsersFiles(), users) << scenario.name << ", run whole";
    }
    const std::pair<CutKind, const char*> kinds[] = {{CutKind::kKill, "killed"},
                                                     {CutKind::kPowerNamesLost, "power cut, names lost"},
                                                     {CutKind::kPowerNamesKept, "power cut, names kept"}};
    for (const auto& kind : kinds) {
      int cuts = 0;
      for (int n = 1;; ++n) {
        scenario.before();
        const std::string before = Machine();
        std::string at;
        if (!CutOffAt(n, kind.first, scenario.work, &at)) break;
        ++cuts;
        std::string where = std::string(scenario.name) + ", " + kind.second + " before change " +
                            std::to_string(n) + ": " + at;
        if (scenario.journaled) {
          // The next start undoes the cut run first: the machine is as it
          // was before it, or as it left it once it had succeeded. A file
          // of ours the undo did not know would stay here, even where the
          // installation that follows writes it anew.
          bool stop = true;
          FinishInterruptedRun(nullptr, &stop);
          ProcessEnded();
          std::string undone = Machine();
          if (undone != clean) {
            EXPECT_EQ(Difference(undone, before), "") << where << ", undone";
          }
          if (undone != clean && undone != before) break;
        }
        scenario.rerun();
        ProcessEnded();
        std::string after = Machine();
        EXPECT_EQ(Difference(after, clean), "") << where;
        if (after != clean) break;  // one detailed failure per scenario is enough
        if (scenario.dayOfWork) {
          EXPECT_EQ(UsersFiles(), users) << where;
        }
      }
      EXPECT_GT(cuts, 0) << scenario.name;  // it was cut at its changes, not at none
    }
  }
}


// --- Changed after the cut ---------------------------------------------------
// Days may pass between a cut and the next start: the agency works on in the
// half-upgraded application, another product installs the same driver. The
// next start undoes only what is still as the installation left it.

namespace changed {

const std::string kRecord = kApp + "Uninstall\\Uninstall.dat";
const std::string kProgram = kApp + "Corvane房产中介系统.exe";
const std::string kLog = "C:\\logs\\setup.log";

void KeepLine(const RecordLine& line, void* context) { static_cast<std::vector<RecordLine>*>(context)->push_back(line); }

// Makes the installation in kApp an earlier version's: the files named hold
// that version's bytes, and its record says it installed them.
void EarlierVersion(const std::vector<std::string>& names) {
  std::vector<RecordLine> lines;
  ASSERT_TRUE(ReadRecordText(fake::Find(kRecord)->data.c_str(), KeepLine, &lines));
  std::string record = kRecordHeader;
  for (RecordLine& line : lines) {
    for (const std::string& name : names) {
      std::string path = line.path.c_str();
      if (line.kind != RecordKind::File || path.size() < name.size() ||
          path.compare(path.size() - name.size(), name.size(), name) != 0) {
        continue;
      }
      std::string bytes = "version 1 of " + name;
      fake::Find(kApp + name)->data = bytes;
      FileSum sum = SumOf(bytes.data(), bytes.size());
      line.size = sum.size;
      line.crc = sum.crc;
    }
    record += RecordLineText(line).c_str();
  }
  fake::Find(kRecord)->data = record;
}

// Runs work cut off right before its first call that starts with prefix.
void CutBefore(const std::string& prefix, const std::function<void()>& work) {
  bool cut = false;
  fake::TheWorld().afterCall = [&](const std::string& call) {
    if (!cut && call.rfind(prefix, 0) == 0) {
      cut = true;
      throw Cut{};
    }
  };
  try {
    work();
  } catch (const Cut&) {
  }
  ProcessEnded();
  ASSERT_TRUE(cut) << "no call starts with " << prefix;
}

std::string Data(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node ? node->data : "(gone)";
}

const std::string kEntryWrite = "WriteMachineRegistryText Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// After the counts, before the record that names them.
const std::string kRecordWrite = "CreateAdminOnlyFile " + kApp + "Uninstall\\Uninstall.dat";

TEST(ChangedAfterTheCut, TheAgencysFilesStayAndWhatTheyReplacedLiesBeside) {
  struct Row {
    const char* name;
    std::string file;     // below kApp, changed after the cut
    std::string changed;  // its bytes then
    std::string final;    // its bytes after the installer ran again ("": the new version's)
  };
  const std::vector<Row> rows = {
      {"the database", "DATA.FDB", "version 2's stock + the agency's rows", "version 2's stock + the agency's rows"},
      {"the settings", "Config.ini", "; edited in version 2", "; edited in version 2"},
      {"a program file replaced by hand", "Corvane房产中介系统.exe", "a hotfix", ""},
  };
  for (const Row& row : rows) {
    PrepareMachine();
    fake::AddDirectory("C:\\logs");
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    const std::string fresh = Data(kApp + row.file);  // what this version ships
    EarlierVersion({"DATA.FDB", "Config.ini", "Corvane房产中介系统.exe"});
    // The upgrade is cut near its end: every file is the new version's.
    CutBefore(kEntryWrite, [] { InstallSilently(); });
    ASSERT_EQ(Data(kApp + row.file), fresh) << row.name;
    fake::Find(kApp + row.file)->data = row.changed;  // days of work
    EXPECT_EQ(InstallSilentlyInto(("/S /LOG=" + kLog).c_str()), 0) << row.name;
    ProcessEnded();
    EXPECT_EQ(Data(kApp + row.file), row.final.empty() ? fresh : row.final) << row.name;
    EXPECT_EQ(Data(kApp + row.file + ".安装前"), "version 1 of " + row.file) << row.name;
    const std::string log = Data(kLog);
    EXPECT_NE(log.find("保留（安装后已被改变）：" + kApp + row.file + "；安装前的文件放在 " + kApp + row.file + ".安装前"),
              std::string::npos)
        << row.name << "\n" << log;
    // The files nobody touched are the new version's.
    for (const char* other : {"DATA.FDB", "Config.ini", "Corvane房产中介系统.exe"}) {
      if (row.file == other) continue;
      EXPECT_EQ(fake::Find(kApp + other + ".安装前"), nullptr) << row.name << ": " << other;
    }
  }
}

TEST(ChangedAfterTheCut, AnotherProductsDriverKeyAndCountsStayAsItLeftThem) {
  const std::string dll = kSystem + "OdbcFb.dll";
  const std::string count = kCounts + "\\" + dll;
  const std::string usage = kDriverKey + "\\UsageCount";
  // A machine without the driver: the first installation puts it there.
  auto machineWithoutDriver = [] {
    PrepareMachine();
    fake::TheWorld().nodes.erase(kSystem + "OdbcFb.dll");
    fake::TheWorld().registryNumbers.clear();
  };
  struct Row {
    const char* name;
    std::function<void()> machine;
    std::string cutBefore;
    std::function<void()> between;  // what another product does after the cut
    std::function<void()> check;    // right after the next start's undo
    const char* told;               // a piece of the box's text
  };
  const std::vector<Row> rows = {
      {"its own build of the driver, registered its own way", machineWithoutDriver, kRecordWrite,
       [&] {
         fake::World& w = fake::TheWorld();
         fake::AddFile(dll, "their build of the driver");
         w.registry[kDriverKey + "\\Driver"] = "C:\\Their\\odbcFb.dll";
         w.registryNumbers[usage] = 2;
         w.registryNumbers[count] = 2;
       },
       [&] {
         fake::World& w = fake::TheWorld();
         EXPECT_EQ(Data(dll), "their build of the driver");
         EXPECT_EQ(w.registry[kDriverKey + "\\Driver"], "C:\\Their\\odbcFb.dll");
         EXPECT_EQ(w.registryNumbers[usage], 1u);  // our increment taken back
         EXPECT_EQ(w.registryNumbers[count], 1u);
         EXPECT_TRUE(platform::MachineRegistryKeyExists(kDriverKey.c_str()));
       },
       "它所做的其余改动已经撤销"},
      {"the very same driver, counted for itself", machineWithoutDriver, kRecordWrite,
       [&] {
         fake::World& w = fake::TheWorld();
         w.registryNumbers[usage] = 2;  // the same bytes and values as ours, and its counts
         w.registryNumbers[count] = 2;
       },
       [&] {
         fake::World& w = fake::TheWorld();
         EXPECT_NE(fake::Find(dll), nullptr);
         EXPECT_EQ(w.registry[kDriverKey + "\\Driver"], kSystem + "odbcFb.dll");
         EXPECT_EQ(w.registryNumbers[usage], 1u);
         EXPECT_EQ(w.registryNumbers[count], 1u);
       },
       "它所做的其余改动已经撤销"},
      {"a count taken after ours", [] { PrepareMachine(); }, kRecordWrite,
       [&] { fake::TheWorld().registryNumbers[count] += 1; },  // 2, ours included, becomes 3
       [&] {
         fake::World& w = fake::TheWorld();
         EXPECT_EQ(w.registryNumbers[count], 2u);  // the other programs' two
         EXPECT_EQ(Data(dll), "another program's driver");
         EXPECT_EQ(w.registryNumbers.count(kCounts + "\\" + kSystem + "FlexCell.ocx"), 0u);
         EXPECT_EQ(fake::Find(kSystem + "FlexCell.ocx"), nullptr);
       },
       "计算机已恢复到那次安装前的状态"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.machine();
    CutBefore(row.cutBefore, [] { InstallSilently(); });
    row.between();
    bool stop = true;
    Text told = FinishInterruptedRun(nullptr, &stop);
    EXPECT_FALSE(stop);
    EXPECT_NE(std::string(told.c_str()).find(row.told), std::string::npos) << told.c_str();
    row.check();
    ProcessEnded();
  }
}

}  // namespace changed

// --- The journal the next start finds ----------------------------------------
// Only a journal the installer wrote, in a folder only administrators could
// change, is followed; one that is lost or damaged undoes nothing and loses
// nothing: what it set aside stays, named in the box.

namespace found {

const std::string kPointer = "SOFTWARE\\CorvaneSetup\\Journal";

// The folder of the journal the registry names.
std::string JournalFolder() {
  const std::string& file = fake::TheWorld().registry[kPointer];
  return file.substr(0, file.rfind('\\'));
}

// The machine but the journal's name in the registry and the logs.
std::string MachineButPointer() {
  std::string machine = Machine();
  std::string out;
  std::istringstream in(machine);
  for (std::string line; std::getline(in, line);) {
    if (line.find("CorvaneSetup\\Journal") == std::string::npos && line.find("key SOFTWARE\\CorvaneSetup") != 0) {
      out += line + "\n";
    }
  }
  return out;
}

TEST(TheNextStart, FollowsOnlyAJournalOfAdministratorsAndKeepsWhatALostOneSetAside) {
  struct Row {
    const char* name;
    std::function<void(const std::string& folder)> meanwhile;
    const char* told;  // a piece of the box's text
  };
  const std::vector<Row> rows = {
      {"deleted by a clean-up tool", [](const std::string& f) { fake::TheWorld().nodes.erase(f + "\\journal.txt"); },
       "已丢失或损坏"},
      {"damaged", [](const std::string& f) { fake::Find(f + "\\journal.txt")->data = "\xff\xfe garbage"; },
       "已丢失或损坏"},
      {"its folder open to others", [](const std::string& f) { fake::Find(f)->othersMayWrite = true; },
       "其他用户可以改动"},
      {"written by another account", [](const std::string& f) { fake::Find(f + "\\journal.txt")->ownerTrusted = false; },
       "其他用户可以改动"},
      {"its folder a link now",
       [](const std::string& f) {
         fake::Node* node = fake::Find(f);
         node->attributes |= 0x400;
         node->linkTarget = "C:\\Users\\Public";
       },
       "其他用户可以改动"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    changed::EarlierVersion({"DATA.FDB", "Config.ini"});
    changed::CutBefore(changed::kEntryWrite, [] { InstallSilently(); });
    // Users may not even read where the journal lies.
    EXPECT_EQ(fake::TheWorld().privateRegistryKeys.count("SOFTWARE\\CorvaneSetup"), 1u);
    const std::string folder = JournalFolder();
    const size_t setAside = fake::TheWorld().nodes.count(folder + "\\1");
    ASSERT_EQ(setAside, 1u);
    row.meanwhile(folder);
    const std::string before = MachineButPointer();
    bool stop = true;
    Text told = FinishInterruptedRun(nullptr, &stop);
    ProcessEnded();
    EXPECT_FALSE(stop);
    EXPECT_NE(std::string(told.c_str()).find(row.told), std::string::npos) << told.c_str();
    EXPECT_EQ(Difference(MachineButPointer(), before), "");  // nothing undone, nothing deleted
    EXPECT_EQ(fake::TheWorld().registry.count(kPointer), 0u);  // asked once, not at every start
  }
}

TEST(TheNextStart, ASetAsideFileHeldOpenAfterASuccessBlocksNothing) {
  PrepareMachine();
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  changed::EarlierVersion({"DATA.FDB"});
  // Cut right after the success mark, before the set-aside files went.
  std::string folder;
  fake::TheWorld().afterCall = [&](const std::string& call) {
    if (folder.empty() && call.rfind("OpenToRemove C:\\windows\\Temp\\CorvaneJournal-", 0) == 0) {
      folder = JournalFolder();
      throw Cut{};
    }
  };
  try {
    InstallSilently();
  } catch (const Cut&) {
  }
  ProcessEnded();
  ASSERT_FALSE(folder.empty());
  ASSERT_NE(fake::Find(folder + "\\1"), nullptr);
  fake::Find(folder + "\\1")->heldByOtherProcess = true;  // another account holds it open
  bool stop = true;
  EXPECT_STREQ(FinishInterruptedRun(nullptr, &stop).c_str(), "");
  EXPECT_FALSE(stop);
  ProcessEnded();
  EXPECT_EQ(InstallSilently(), 0);  // and so do the installations after it
}

// regsvr32 /u fails on the grid control of a cut-off installation (a
// library it needs went meanwhile): it would fail at every start, so the
// undo says so and finishes, and never claims the machine is as before.
TEST(TheNextStart, AnUnregistrationThatFailsIsToldNotRetriedAtEveryStart) {
  PrepareMachine();
  changed::CutBefore(changed::kEntryWrite, [] { InstallSilently(); });
  ASSERT_EQ(fake::CallsStartingWith("StartProgram " + kSystem + "regsvr32.exe").size(), 1u);
  fake::TheWorld().programExitCodes[kSystem + "regsvr32.exe"] = 3;
  bool stop = true;
  std::string told = FinishInterruptedRun(nullptr, &stop).c_str();
  ProcessEnded();
  EXPECT_FALSE(stop);
  EXPECT_NE(told.find("COM 注册没有能取消"), std::string::npos) << told;
  EXPECT_NE(told.find(kSystem + "FlexCell.ocx"), std::string::npos) << told;
  EXPECT_EQ(told.find("恢复到那次安装前的状态"), std::string::npos) << told;
  EXPECT_EQ(fake::TheWorld().registry.count(kPointer), 0u);
}

// The database server ran before, alone (its guardian missing), so the
// installation stopped it to run the server's setup, and the setup failed:
// the undo starts it again. One that did not run before is not started.
TEST(TheUndo, StartsAServiceTheInstallationStoppedAndNoOther) {
  const char kServerService[] = "FirebirdServerDefaultInstance";
  for (bool ranBefore : {true, false}) {
    SCOPED_TRACE(ranBefore ? "it ran" : "it was stopped");
    PrepareMachine();
    fake::World& world = fake::TheWorld();
    world.services[kServerService].state = ranBefore ? 4 : 1;
    // The setup leaves the server stopped: it failed.
    for (auto& effect : world.programEffects) {
      if (effect.first.find("zj.exe") == std::string::npos) continue;
      effect.second = [&](const std::string&) { fake::TheWorld().services["FirebirdServerDefaultInstance"].state = 1; };
    }
    EXPECT_EQ(InstallSilently(), 1);
    ProcessEnded();
    EXPECT_EQ(world.services[kServerService].state, ranBefore ? 4u : 1u);
    EXPECT_EQ(fake::CallsStartingWith(std::string("SendStartRequest ") + kServerService).size(), ranBefore ? 1u : 0u);
  }
}

// A record damaged at its end (cut short; its tail zero bytes, as a power
// cut leaves a write that never reached the disk): the installation over it
// still knows the driver, its key and the grid control as ours, so that the
// removal after it takes them away as a clean order does. Taken for there
// before us, they would stay for ever.
TEST(ADamagedRecord, KeepsWhatWePutThereOursAcrossAReinstall) {
  struct Row {
    const char* name;
    std::function<void(std::string* record)> damage;
  };
  const std::vector<Row> rows = {
      {"cut short", [](std::string* r) { r->resize(r->size() * 2 / 3); }},
      {"zeros at its end", [](std::string* r) { std::fill(r->begin() + r->size() / 2, r->end(), '\0'); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    fake::World& world = fake::TheWorld();
    world.nodes.erase(kSystem + "OdbcFb.dll");  // nobody else's driver this time
    world.registryNumbers.erase(kCounts + "\\" + kSystem + "OdbcFb.dll");
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    row.damage(&fake::Find(kApp + "Uninstall\\Uninstall.dat")->data);
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    ASSERT_EQ(RemoveSilently(), 0);
    ProcessEnded();
    EXPECT_EQ(fake::Find(kSystem + "OdbcFb.dll"), nullptr);
    EXPECT_EQ(fake::Find(kSystem + "FlexCell.ocx"), nullptr);
    EXPECT_FALSE(platform::MachineRegistryKeyExists(kDriverKey.c_str()));
    EXPECT_EQ(world.registryNumbers.count(kCounts + "\\" + kSystem + "OdbcFb.dll"), 0u);
    EXPECT_EQ(world.registryNumbers.count(kCounts + "\\" + kSystem + "FlexCell.ocx"), 0u);
  }
}

// The driver is loaded by a running program when the removal deletes it:
// it is renamed into the removal's own folder and only that name goes at
// the restart, so an installation before the restart keeps its new driver.
TEST(ASharedFileInUse, GoesAtTheRestartUnderANameOfItsOwn) {
  PrepareMachine();
  fake::World& world = fake::TheWorld();
  world.nodes.erase(kSystem + "OdbcFb.dll");  // ours alone
  world.registryNumbers.erase(kCounts + "\\" + kSystem + "OdbcFb.dll");
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  fake::Find(kSystem + "OdbcFb.dll")->runningImage = true;  // an ODBC client has it loaded
  ASSERT_EQ(RemoveSilently(), 0);
  ProcessEnded();
  EXPECT_EQ(fake::Find(kSystem + "OdbcFb.dll"), nullptr);
  const std::vector<std::string> later = world.removedAtRestart;
  for (const std::string& path : later) EXPECT_NE(path, kSystem + "OdbcFb.dll");
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later[0].rfind("C:\\windows\\Temp\\CorvaneUninstall-", 0), 0u) << later[0];
  EXPECT_NE(fake::Find(later[0]), nullptr);
  // Installed again before the restart; then Windows restarts.
  world.modulePath = "C:\\Setup\\CorvaneSetup.exe";
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  for (const std::string& path : later) world.nodes.erase(path);
  ASSERT_NE(fake::Find(kSystem + "OdbcFb.dll"), nullptr);
  EXPECT_EQ(world.registryNumbers[kCounts + "\\" + kSystem + "OdbcFb.dll"], 1u);
}

// A removal cut off right after it wrote its decision to release a shared
// item (an X line) and before it wrote the count, then an installation,
// then a removal: the counts, the driver and its key end as a clean
// install and removal leave them, another program's count untouched.
TEST(ARemovalCutOffBeforeItsCount, IsFinishedOnceByTheNextInstallation) {
  PrepareMachine();
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  ASSERT_EQ(RemoveSilently(), 0);
  ProcessEnded();
  const std::string clean = Machine();

  PrepareMachine();
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  changed::CutBefore("WriteMachineRegistryNumber " + kCounts, [] { RemoveSilently(); });
  fake::TheWorld().modulePath = "C:\\Setup\\CorvaneSetup.exe";
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  EXPECT_EQ(fake::TheWorld().registryNumbers[kCounts + "\\" + kSystem + "OdbcFb.dll"], 2u);  // counted once
  ASSERT_EQ(RemoveSilently(), 0);
  ProcessEnded();
  EXPECT_EQ(Difference(Machine(), clean), "");
}

// One installation per machine: installed into one folder, an
// installation into another is refused before it changes anything (exit
// 1, the log says where the installation is); without /D= it goes where
// the listed one is, as an upgrade.
TEST(OneInstallation, AnotherFolderIsRefusedAndNoFolderMeansTheListedOne) {
  PrepareMachine();
  fake::TheWorld().drives['D'] = fake::Drive{10ull << 30, 5ull << 30};
  fake::AddDirectory("D:\\");
  fake::AddDirectory("C:\\logs");
  ASSERT_EQ(InstallSilentlyInto("/S /D=D:\\Corvane"), 0);
  ProcessEnded();
  const std::string before = Machine();
  EXPECT_EQ(InstallSilentlyInto("/S /LOG=C:\\logs\\i.log /D=C:\\Other"), 1);
  ProcessEnded();
  EXPECT_EQ(Difference(Machine(), before), "");
  EXPECT_NE(changed::Data("C:\\logs\\i.log").find("已经安装在 D:\\Corvane\\"), std::string::npos);
  EXPECT_EQ(InstallSilentlyInto("/S"), 0);  // an upgrade in place
  ProcessEnded();
  EXPECT_EQ(fake::Find(kApp), nullptr);
  EXPECT_NE(fake::Find("D:\\Corvane\\Corvane房产中介系统\\Uninstall\\Uninstall.exe"), nullptr);
}

// The files and folders below folder (ending with "\\").
size_t CountBelow(const std::string& folder) {
  size_t count = 0;
  for (const auto& node : fake::TheWorld().nodes) count += node.first.rfind(folder, 0) == 0;
  return count;
}

// A line damaged on the disk names something the installer never sets
// aside: a user's file as a set-aside original, a folder of Windows as a
// folder of set-aside files. The undo neither moves nor deletes what such a
// line names, and the rest of the journal is still undone.
TEST(TheNextStart, ADamagedLineNamesNothingOutsideTheInstallersOwnFolders) {
  const std::string document = "C:\\Users\\Public\\Documents\\合同.doc";
  struct Row {
    const char* name;
    std::function<std::string(const std::string& folder)> line;
  };
  const std::vector<Row> rows = {
      {"a user's file as set aside",
       [&](const std::string&) { return "R\t" + kApp + "Config.ini\t" + document + "\t-\t-"; }},
      {"a file beside the journal, not named as the installer names them",
       [&](const std::string& folder) { return "R\t" + kApp + "Config.ini\t" + folder + "\\keep.txt\t-\t-"; }},
      {"a folder of Windows as a set-aside folder", [](const std::string&) { return std::string("A\tC:\\windows\\system32"); }},
      {"a folder on no drive", [](const std::string&) { return std::string("P\t=:\\Program Files\tD:P"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    changed::EarlierVersion({"Config.ini"});
    const std::string earlier = fake::Find(kApp + "Config.ini")->data;
    changed::CutBefore(changed::kEntryWrite, [] { InstallSilently(); });
    fake::AddFile(document, "the agency's contract");
    const std::string folder = JournalFolder();
    fake::AddFile(folder + "\\keep.txt", "not the installer's");
    fake::Find(folder + "\\journal.txt")->data += row.line(folder) + "\r\n";
    const size_t systemFiles = CountBelow(kSystem);
    bool stop = true;
    FinishInterruptedRun(nullptr, &stop);
    ProcessEnded();
    EXPECT_FALSE(stop);
    EXPECT_EQ(changed::Data(document), "the agency's contract");
    EXPECT_EQ(changed::Data(kApp + "Config.ini"), earlier);  // the real set-aside line was undone
    EXPECT_EQ(fake::Find(kApp + "Config.ini.安装前"), nullptr);  // nothing was set beside it
    EXPECT_EQ(CountBelow(kSystem), systemFiles);
  }
}

}  // namespace found

// --- The undo follows no link ----------------------------------------------
// On a Windows without the redirection guard another account may get a
// level swapped for a junction between a change and its undo, or take a
// name the journal will hold before it is made. The undo deletes, moves
// back and re-secures only through levels it holds and checked, and never
// walks a folder it did not make.

namespace links {

const std::string kVictim = "C:\\Victim";

// Puts a junction at path (to target), as another account might manage to
// on such a Windows; what the folder held moves to target, byte for byte,
// so that even its checksums are ours.
void SwapForJunction(const std::string& path, const std::string& target) {
  fake::World& world = fake::TheWorld();
  std::map<std::string, fake::Node, fake::PathLess> moved;
  for (auto it = world.nodes.begin(); it != world.nodes.end();) {
    if (it->first.size() > path.size() && it->first.compare(0, path.size() + 1, path + "\\") == 0) {
      moved[target + it->first.substr(path.size())] = it->second;
      it = world.nodes.erase(it);
    } else {
      ++it;
    }
  }
  world.nodes.erase(path);
  fake::AddDirectory(target);
  for (auto& node : moved) {
    node.second.holds = 0;
    world.nodes[node.first] = node.second;
  }
  fake::Node& junction = world.nodes[path];
  junction = fake::Node();
  junction.directory = true;
  junction.attributes = 0x410;
  junction.linkTarget = target;
}

// The files below folder with their bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& node : fake::TheWorld().nodes) {
    if (!node.second.directory && node.first.compare(0, folder.size() + 1, folder + "\\") == 0) {
      files[node.first] = node.second.data;
    }
  }
  return files;
}

TEST(TheUndo, DeletesMovesAndReSecuresNothingThroughALinkOrAFolderItDidNotMake) {
  struct Row {
    const char* name;
    std::function<void()> meanwhile;  // between the cut and the next start
  };
  const std::vector<Row> rows = {
      {"the application's folder swapped for a junction",
       [] { SwapForJunction(kApp.substr(0, kApp.size() - 1), kVictim); }},
      {"the install folder swapped for a junction",
       [] { SwapForJunction(kDir.substr(0, kDir.size() - 1), kVictim); }},
      {"the folder of the programs swapped for a junction",
       [] {
         const std::string& file = fake::TheWorld().registry["SOFTWARE\\CorvaneSetup\\Journal"];
         std::string journal = fake::Find(file)->data;
         size_t at = journal.find("\r\nT\t");
         ASSERT_NE(at, std::string::npos);
         std::string temp = journal.substr(at + 4, journal.find("\r\n", at + 4) - at - 4);
         fake::AddFile(temp + "\\zj.exe", "a file under one of the names the journal holds");
         SwapForJunction(temp, kVictim);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    fake::AddFile(kVictim + "\\theirs.txt", "another account's");
    // The first installation is cut with its files written and the grid
    // control being registered.
    changed::CutBefore("StartProgram " + kSystem + "regsvr32.exe", [] { InstallSilently(); });
    row.meanwhile();
    const std::map<std::string, std::string> victim = FilesBelow(kVictim);
    ASSERT_GT(victim.size(), 1u);
    bool stop = false;
    FinishInterruptedRun(nullptr, &stop);
    ProcessEnded();
    EXPECT_EQ(FilesBelow(kVictim), victim);  // nothing deleted or moved through the junction
  }
}

TEST(TheUndo, NeverTakesAFolderAnotherAccountMadeUnderTheNameItWouldPick) {
  PrepareMachine();
  // The name the programs' temporary folder would get first (the fake's
  // random bytes 16 to 31), made by another account with a file of theirs.
  const std::string taken = "C:\\windows\\Temp\\CorvaneSetup-101112131415161718191a1b1c1d1e1f";
  fake::AddFile(taken + "\\theirs.txt", "another account's");
  fake::Find(taken)->ownerTrusted = false;
  fake::Find(taken)->othersMayWrite = true;
  changed::CutBefore("StartProgram " + kSystem + "regsvr32.exe", [] { InstallSilently(); });
  bool stop = true;
  FinishInterruptedRun(nullptr, &stop);
  ProcessEnded();
  EXPECT_FALSE(stop);
  ASSERT_NE(fake::Find(taken + "\\theirs.txt"), nullptr);
  EXPECT_EQ(fake::Find(taken + "\\theirs.txt")->data, "another account's");
}

}  // namespace links

// Windows compares names without case: an archive that spells a file
// otherwise than the record of the version before is the same file, kept
// by the upgrade and never removed as one the new version dropped.
TEST(Upgrade, ANameSpeltInAnotherCaseIsTheSameFile) {
  PrepareMachine();
  ASSERT_EQ(InstallSilently(), 0);
  ProcessEnded();
  const std::string record = kApp + "Uninstall\\Uninstall.dat";
  std::map<std::string, std::string> shipped;
  for (const char* name : {"DATA.FDB", "Corvane房产中介系统.exe"}) shipped[name] = fake::Find(kApp + name)->data;
  std::string& text = fake::Find(record)->data;
  for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
           {"\\DATA.FDB\r\n", "\\data.fdb\r\n"}, {"\\Corvane房产中介系统.exe\r\n", "\\CORVANE房产中介系统.EXE\r\n"}}) {
    size_t at = text.find(pair.first);
    ASSERT_NE(at, std::string::npos) << pair.first;
    text.replace(at, pair.first.size(), pair.second);
  }
  EXPECT_EQ(InstallSilently(), 0);
  ProcessEnded();
  for (const auto& file : shipped) {
    fake::Node* node = fake::Find(kApp + file.first);
    ASSERT_NE(node, nullptr) << file.first;
    EXPECT_EQ(node->data, file.second) << file.first;
  }
}

// The undo of a cut-off run changes the application's files: while the
// application runs, neither the installer nor the uninstaller starts it;
// once it has ended, they do.
TEST(TheNextStart, WaitsForTheApplicationBeforeItUndoes) {
  struct Row {
    const char* name;
    std::function<int()> start;
  };
  const std::vector<Row> rows = {
      {"the installer", [] { return InstallSilently(); }},
      {"the uninstaller", [] { return RemoveSilently(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    ASSERT_EQ(InstallSilently(), 0);
    ProcessEnded();
    changed::EarlierVersion({"DATA.FDB"});
    changed::CutBefore(changed::kEntryWrite, [] { InstallSilently(); });
    const std::string program = kApp + "Corvane房产中介系统.exe";
    const std::string upgraded = fake::Find(kApp + "DATA.FDB")->data;
    fake::Find(program)->heldByOtherProcess = true;  // the half-upgraded application runs
    fake::Find(program)->heldBy = "Corvane房产中介系统.exe";
    EXPECT_EQ(row.start(), 1);
    ProcessEnded();
    EXPECT_EQ(fake::Find(kApp + "DATA.FDB")->data, upgraded);  // nothing swapped under it
    EXPECT_EQ(fake::TheWorld().registry.count(found::kPointer), 1u);
    fake::Find(program)->heldByOtherProcess = false;  // and then it ends
    EXPECT_EQ(row.start(), 0);
    ProcessEnded();
    EXPECT_EQ(fake::TheWorld().registry.count(found::kPointer), 0u);
  }
}

// The uninstaller started from the list of programs after an upgrade cut
// off once it had rewritten the uninstaller: the file to undo is the
// running original's own image, which cannot be deleted, only renamed. It
// goes aside, the earlier one comes back, and the run goes on; on another
// volume than the journal's, into a folder of administrators' in that
// volume's root, since a rename cannot leave its volume.
TEST(TheNextStart, UndoesAFileOfOursThatRunsByRenamingItAside) {
  struct Row {
    const char* name;
    std::string place;  // the install place as /D= gives it
    std::string renamedInto;  // where the running file goes ("": the journal's folder)
  };
  const std::vector<Row> rows = {
      {"on Windows' volume", kDir.substr(0, kDir.size() - 1), ""},
      {"on another volume", "D:\\Corvane", "D:\\CorvaneSetup-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrepareMachine();
    fake::TheWorld().drives['D'] = fake::Drive{10ull << 30, 5ull << 30};
    fake::AddDirectory("D:\\");
    const std::string into = "/S /D=" + row.place;
    const std::string app = row.place + "\\Corvane房产中介系统\\";
    ASSERT_EQ(InstallSilentlyInto(into.c_str()), 0);
    ProcessEnded();
    const std::string uninstaller = app + "Uninstall\\Uninstall.exe";
    fake::Find(uninstaller)->data += " of the earlier version";
    const std::string earlier = fake::Find(uninstaller)->data;
    changed::CutBefore(changed::kEntryWrite, [&] { InstallSilentlyInto(into.c_str()); });
    ASSERT_NE(fake::Find(uninstaller)->data, earlier);
    const std::string folder = found::JournalFolder();
    fake::Find(uninstaller)->runningImage = true;  // the original, waiting for its copy
    bool stop = true;
    Text told = FinishInterruptedRun(nullptr, &stop);
    EXPECT_FALSE(stop) << told.c_str();
    ASSERT_NE(fake::Find(uninstaller), nullptr);
    EXPECT_EQ(fake::Find(uninstaller)->data, earlier);
    const std::vector<std::string>& later = fake::TheWorld().removedAtRestart;
    ASSERT_EQ(later.size(), 2u);
    if (row.renamedInto.empty()) {
      EXPECT_EQ(later[0], folder + "\\在用-1");
    } else {
      EXPECT_EQ(later[0].rfind(row.renamedInto, 0), 0u) << later[0];
      const fake::Node* aside = fake::Find(later[1]);
      ASSERT_NE(aside, nullptr);
      EXPECT_TRUE(aside->ownerTrusted && !aside->othersMayWrite);
      EXPECT_EQ(later[0], later[1] + "\\在用-1");
    }
    EXPECT_NE(fake::Find(later[0]), nullptr);
    EXPECT_EQ(fake::TheWorld().registry.count(found::kPointer), 0u);
  }
}

}  // namespace
