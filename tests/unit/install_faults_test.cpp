// Cut off at every change: an installation, an upgrade and a removal are
// stopped right before each change they make to the fake machine (the
// process ends there, as after a power cut or a kill), then run again. Each
// time the machine ends as a clean run leaves it, and the files the user
// changed are byte for byte as they were.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/uninstaller.h"
#include "app/wizard_state.h"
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

// Runs work with the process cut off right before its n-th change; true
// when the cut happened (false: work has fewer changes than n), with *at
// naming the change it did not make.
bool CutOffAt(int n, const std::function<void()>& work, std::string* at) {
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
  ProcessEnded();
  return cut;
}

struct Scenario {
  const char* name;
  bool dayOfWork;                // the user changed files before the work
  std::function<void()> before;  // the machine the work starts on
  std::function<void()> work;    // cut off at each of its changes
  std::function<void()> rerun;   // what the user does next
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
       }},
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
    int cuts = 0;
    for (int n = 1;; ++n) {
      scenario.before();
      std::string at;
      if (!CutOffAt(n, scenario.work, &at)) break;
      ++cuts;
      scenario.rerun();
      ProcessEnded();
      std::string after = Machine();
      EXPECT_EQ(Difference(after, clean), "") << scenario.name << ", cut before change " << n << ": " << at;
      if (after != clean) break;  // one detailed failure per scenario is enough
      if (scenario.dayOfWork) {
        EXPECT_EQ(UsersFiles(), users) << scenario.name << ", cut before change " << n << ": " << at;
      }
    }
    EXPECT_GT(cuts, 0) << scenario.name;  // it was cut at its changes, not at none
  }
}

}  // namespace
