// Another local user without administrator rights against the installation
// on the fake machine: what they can prepare before it starts and what they
// try between two of its calls. Each attack is refused before anything is
// written, fails its step, or comes to nothing; in no case does a program of
// theirs run, or a file of theirs reach the system folder or the registry.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install/install_report.h"
#include "install/installed_files.h"
#include "install/install_sequence.h"
#include "install/installed_files.h"
#include "payload/payload_store.h"
#include "platform/fake/fake.h"
#include "tests/unit/uninstaller_copy.h"

namespace {

const std::string kSystem = "C:\\windows\\system32\\";
const std::string kDriverKey = "SOFTWARE\\ODBC\\ODBCINST.INI\\Firebird/InterBase(r) driver\\";
const char kGridClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const std::string kPlanted = "MZ planted by another user";
// The programs' temporary folder, named by the fake's random bytes 16 to 31
// (the journal's folder took the first sixteen), and the next name, taken
// when that one is in use.
const std::string kTemp = "C:\\windows\\Temp\\CorvaneSetup-101112131415161718191a1b1c1d1e1f\\";
const std::string kNextTemp = "C:\\windows\\Temp\\CorvaneSetup-202122232425262728292a2b2c2d2e2f\\";

std::string Bytes(ByteArrayConstant payload) {
  return std::string(reinterpret_cast<const char*>(PayloadData(payload)), PayloadLength(payload));
}

// What the installation's programs were given to run or load, recorded as
// they start.
struct Seen {
  std::vector<std::string> ran;     // the bytes of each program file started
  std::vector<std::string> loaded;  // the driver and the script cmd.exe read
};

// A machine on which a plain installation succeeds: the server's
// setup starts the services, the command interpreter does what the driver
// script says (copy the driver of its current folder into the system folder,
// register it under its environment's windir; and, as some command
// interpreters do, it runs a reg.bat of its current folder for "reg"),
// regsvr32 registers the grid control. What they run is recorded in *seen.
void PrepareMachine(Seen* seen) {
  fake::Reset();
  CloseInstallLog();
  fake::World& world = fake::TheWorld();
  for (const std::string& temp : {kTemp, kNextTemp}) {
    world.programEffects[temp + "zj.exe"] = [temp, seen](const std::string&) {
      seen->ran.push_back(fake::Find(temp + "zj.exe")->data);
      for (const char* name : {"FirebirdServerDefaultInstance", "FirebirdGuardianDefaultInstance"}) {
        fake::TheWorld().services[name].state = 4;
      }
    };
  }
  world.programEffects[kSystem + "cmd.exe"] = [seen](const std::string&) {
    const fake::ProcessRecord& cmd = fake::TheWorld().processes.back();
    fake::Node* script = fake::Find(cmd.workingDirectory + "\\az.cmd");
    if (fake::Node* reg = fake::Find(cmd.workingDirectory + "\\reg.bat")) seen->ran.push_back(reg->data);
    fake::Node* driver = fake::Find(cmd.workingDirectory + "\\odbcFB.dll");
    seen->loaded.push_back(script ? script->data : "<no script>");
    seen->loaded.push_back(driver ? driver->data : "<no driver>");
    if (driver) fake::Find(kSystem + "OdbcFb.dll")->data = driver->data;
    size_t windir = cmd.environment.find("|windir=");
    std::string folder = cmd.environment.substr(windir + 8);
    folder = folder.substr(0, folder.find('|'));
    for (const char* value : {"Driver", "Setup"}) {
      fake::TheWorld().registry[kDriverKey + value] = folder + "\\system32\\odbcFb.dll";
    }
  };
  world.programEffects[kSystem + "regsvr32.exe"] = [seen](const std::string&) {
    seen->ran.push_back(fake::Find(kSystem + "FlexCell.ocx")->data);
    fake::TheWorld().comClasses[kGridClass].registered = true;
  };
  world.comClasses[kGridClass].registered = false;
  world.calls.clear();
}

// Whether an act of the other user between two of the installation's calls
// worked; a row says whether it may.
bool attackerWon = false;

// Notes the outcome of the other user's act.
bool Act(bool worked) {
  attackerWon = attackerWon || worked;
  return worked;
}

// A folder made by another user: theirs, and they may change it.
void OtherUsersFolder(const std::string& path) {
  fake::AddDirectory(path);
  fake::Find(path)->ownerTrusted = false;
  fake::Find(path)->othersMayWrite = true;
}

// Runs the installation into dir, as a silent run does.
bool Install(const std::string& dir, InstallFailure* failure) {
  Text installDir(dir.c_str());
  InstallRequest request = {&installDir, Text("C:\\Setup"), nullptr, 0, {nullptr, nullptr}};
  return RunInstallSequence(request, failure);
}

TEST(Attacks, NothingOfAnotherUserRunsIsCopiedOrRegistered) {
  const std::string dir = "C:\\Corvane\\";  // below C:\, where every user may make folders
  struct Row {
    const char* name;
    std::string installDir;
    std::function<void()> arrange;  // before the installation starts
    std::function<void(const std::string& call)> between;  // after each call; null for none
    bool installs;                  // the installation still succeeds
    const char* what;               // a piece of the failure when it does not
    bool actWorks = false;          // the act between calls works (and is then caught)
  };
  fake::World& world = fake::TheWorld();
  std::vector<Row> rows = {
      {"a leftover zj.exe of another user in the install folder", dir,
       [&] {
         fake::AddDirectory("C:\\Corvane");
         fake::OtherUserWrites(dir + "zj.exe", kPlanted);
       },
       nullptr, false, "可能被其他用户写过或改动"},
      {"a DLL of another user in the install folder", dir,
       [&] {
         fake::AddDirectory("C:\\Corvane");
         fake::OtherUserWrites(dir + "version.dll", kPlanted);
       },
       nullptr, false, "version.dll"},
      {"a leftover zj.exe of an earlier run in the install folder is never run", dir,
       [&] {
         fake::AddFile(dir + "zj.exe", "MZ an older server setup");
         fake::Find(dir + "zj.exe")->othersMayWrite = false;  // made for administrators alone
       },
       nullptr, true, ""},
      {"a driver in the install folder that cannot be deleted is neither used nor written over", dir,
       [&] {
         fake::AddFile(dir + "OdbcFb.dll", kPlanted);
         fake::Find(dir + "OdbcFb.dll")->othersMayWrite = false;  // made for administrators alone
         fake::Find(dir + "OdbcFb.dll")->heldByOtherProcess = true;
       },
       nullptr, true, ""},
      // Some command interpreters look for "reg" in their current folder
      // before PATH, whatever NoDefaultCurrentDirectoryInExePath says.
      {"a reg.bat in the install folder, there below every rule", dir,
       [&] {
         fake::AddFile(dir + "reg.bat", kPlanted);
         fake::Find(dir + "reg.bat")->othersMayWrite = false;
       },
       nullptr, true, ""},
      {"a reg.bat added beside the script while it runs", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("StartProgram " + kSystem + "cmd.exe", 0) == 0) {
           Act(fake::OtherUserWrites(kTemp + "reg.bat", kPlanted));
           Act(fake::OtherUserWrites(dir + "reg.bat", kPlanted));
         }
       },
       true, ""},
      {"every temporary folder name of earlier versions made first by another user", dir,
       [&] {
         for (int number = 1; number < 100; ++number) {
           OtherUsersFolder("C:\\windows\\Temp\\CorvaneSetup-" + std::to_string(number));
         }
       },
       nullptr, true, ""},
      {"the programs' folder name taken by another user right before it is made", dir, nullptr,
       [&](const std::string& call) {
         if (call == "MakeAdminOnlyFolder " + kTemp.substr(0, kTemp.size() - 1)) {
           Act(fake::OtherUserLinks(kTemp.substr(0, kTemp.size() - 1), "C:\\users\\user\\Temp"));
         }
       },
       true, "", true},
      {"zj.exe rewritten right after it was written", dir, nullptr,
       [&](const std::string& call) {
         if (call == "KeepReadOnly " + kTemp + "zj.exe") Act(fake::OtherUserWrites(kTemp + "zj.exe", kPlanted));
       },
       true, ""},
      {"zj.exe deleted and put back while it runs", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("StartProgram " + kTemp + "zj.exe", 0) == 0 &&
             Act(fake::OtherUserDeletes(kTemp + "zj.exe"))) {
           Act(fake::OtherUserWrites(kTemp + "zj.exe", kPlanted));
         }
       },
       true, ""},
      {"the driver swapped between its writing and its copy", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("CopyFile " + kTemp + "OdbcFb.dll", 0) == 0 ||
             call == "KeepReadOnly " + kTemp + "az.cmd") {
           Act(fake::OtherUserDeletes(kTemp + "OdbcFb.dll"));
           Act(fake::OtherUserWrites(kTemp + "OdbcFb.dll", kPlanted));
         }
       },
       true, ""},
      {"the script changed on disk below every rule, found before it runs", dir, nullptr,
       [&](const std::string& call) {
         if (call == "KeepReadOnly " + kTemp + "az.cmd") fake::Find(kTemp + "az.cmd")->data = kPlanted;
       },
       false, "无法写出 ODBC 驱动的注册脚本"},
      {"a DLL added beside zj.exe or in the install folder while zj.exe runs", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("StartProgram " + kTemp + "zj.exe", 0) == 0) {
           Act(fake::OtherUserWrites(kTemp + "version.dll", kPlanted));
           Act(fake::OtherUserWrites(dir + "version.dll", kPlanted));
         }
       },
       true, ""},
      // Their registry says where their own desktop is; a junction there could
      // lead anywhere. The shortcut goes on the all-users desktop instead.
      {"the user's desktop pointed at the system folder", dir,
       [&] { world.specialFolders[0] = "C:\\windows\\system32"; }, nullptr, true, ""},
      {"the grid control's staging file rewritten before its copy", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("CopyFile C:\\Setup\\FlexCell.ocx", 0) == 0) {
           Act(fake::OtherUserWrites("C:\\Setup\\FlexCell.ocx", kPlanted));
         }
       },
       true, ""},
      {"a planted FlexCell.ocx beside the installer", dir,
       [&] { fake::OtherUserWrites("C:\\Setup\\FlexCell.ocx", kPlanted); }, nullptr, true, ""},
      {"the install folder belongs to another user", dir,
       [&] { OtherUsersFolder("C:\\Corvane"); }, nullptr, false, "不属于管理员"},
      {"a level above the install folder belongs to another user", "C:\\users\\user\\Corvane\\",
       nullptr, nullptr, false, "不属于管理员"},
      {"the install folder is a junction", dir,
       [&] { fake::OtherUserLinks("C:\\Corvane", "C:\\windows\\system32"); }, nullptr, false,
       "是一个链接"},
      {"the level above the install folder is a junction", "C:\\Corvane\\a\\",
       [&] { fake::OtherUserLinks("C:\\Corvane", "C:\\windows\\system32"); }, nullptr, false,
       "是一个链接"},
      {"the application folder is a junction", dir,
       [&] {
         fake::AddDirectory("C:\\Corvane");
         fake::OtherUserLinks(dir + "Corvane房产中介系统", "C:\\windows\\system32");
       },
       nullptr, false, "链接"},
      // A level of the install place made where others may change its
      // parent is administrators' from its creation: nobody can turn it
      // into a junction at any moment.
      {"a level turned into a junction right after it was made", "C:\\Corvane\\a\\",
       nullptr,
       [&](const std::string& call) {
         if (call == "HoldPath C:\\Corvane\\a relabel") {
           Act(fake::OtherUserLinks("C:\\Corvane\\a", "C:\\windows\\system32"));
         }
       },
       true, "", false},
      {"the empty install folder turned into a junction before its label is on", dir, nullptr,
       [&](const std::string& call) {
         if (call == "WriteLabel C:\\Corvane 12288") {
           Act(fake::OtherUserLinks("C:\\Corvane", "C:\\windows\\system32"));
         }
       },
       true, "", false},
      {"the install folder turned into a junction once its label is given back", dir, nullptr,
       [&](const std::string& call) {
         if (call == "WriteLabel C:\\Corvane none") {
           Act(fake::OtherUserLinks("C:\\Corvane", "C:\\windows\\system32"));
         }
       },
       true, ""},
      // The place is made ours level by level, each before anything is made
      // in it; the uninstaller's folder is administrators' from its making.
      {"a DLL put into the uninstaller's folder while the place is made ours", dir, nullptr,
       [&](const std::string& call) {
         if (call.rfind("WriteFolderDacl ", 0) == 0 || call.rfind("HoldPath " + dir + "Corvane房产中介系统\\Uninstall", 0) == 0) {
           Act(fake::OtherUserWrites(dir + "Corvane房产中介系统\\Uninstall\\version.dll", kPlanted));
         }
       },
       true, ""},
      // The install folder is administrators' before the application's
      // folder is made in it, which then inherits that: nobody else can
      // turn it into a junction any more.
      {"the application's folder turned into a junction right after it was made", dir, nullptr,
       [&](const std::string& call) {
         if (call == "HoldPath " + dir + "Corvane房产中介系统 relabel") {
           Act(fake::OtherUserLinks(dir + "Corvane房产中介系统", "C:\\windows\\system32"));
         }
       },
       true, ""},
      {"a file of an earlier installation that is a link to a system file", dir,
       [&] {
         fake::AddDirectory(dir + "Corvane房产中介系统");
         fake::OtherUserWrites(dir + "Corvane房产中介系统\\说明.txt", "");
         fake::Node* link = fake::Find(dir + "Corvane房产中介系统\\说明.txt");
         link->attributes |= 0x400;  // a symbolic link to a file of the system's
         link->linkTarget = kSystem + "kernel32.dll";
       },
       nullptr, false, "无法解压应用程序文件"},
      {"a network share", "\\\\server\\share\\Corvane\\", nullptr, nullptr, false, "在网络上"},
      {"a network drive", "N:\\Corvane\\",
       [&] { world.drives['N'] = fake::Drive{1ull << 30, 1ull << 30, 4, 0xA}; }, nullptr, false,
       "在网络上"},
      {"a volume without descriptors", "F:\\Corvane\\",
       [&] {
         world.drives['F'] = fake::Drive{1ull << 30, 1ull << 30, 2, 0x2};
         fake::AddDirectory("F:\\");
       },
       nullptr, false, "不能设置访问权限"},
      {"a % in the path", "C:\\100%windir%\\", nullptr, nullptr, false, "含有“%”"},
      {"a Driver value that names another folder", dir,
       [&] {
         // As a script run with somebody's own "windir" would register it.
         world.programEffects[kSystem + "cmd.exe"] = [](const std::string&) {
           for (const char* value : {"Driver", "Setup"}) {
             fake::TheWorld().registry[kDriverKey + value] = "C:\\users\\user\\system32\\odbcFb.dll";
           }
         };
       },
       nullptr, false, "应为 C:\\windows\\system32\\odbcFb.dll"},
      {"a driver in the system folder that differs after the script", dir,
       [&] {
         // As if the script's copy had found somebody's odbcFB.dll.
         world.programEffects[kSystem + "cmd.exe"] = [](const std::string&) {
           fake::Find(kSystem + "OdbcFb.dll")->data = kPlanted;
           for (const char* value : {"Driver", "Setup"}) {
             fake::TheWorld().registry[kDriverKey + value] = kSystem + "odbcFb.dll";
           }
         };
       },
       nullptr, false, "系统目录中的 ODBC 驱动程序与安装程序中的不一致"},
      {"a grid control in the system folder that differs after the copy", dir, nullptr,
       [&](const std::string& call) {
         if (call == "DeleteHeldFile C:\\Setup\\FlexCell.ocx") {  // right after the copy
           fake::Find(kSystem + "FlexCell.ocx")->data = kPlanted;  // below every rule
         }
       },
       false, "系统目录中的表格控件 FlexCell.ocx 与安装程序中的不一致"},
  };
  for (const Row& row : rows) {
    Seen seen;
    PrepareMachine(&seen);
    if (row.arrange) row.arrange();
    world.afterCall = row.between;
    attackerWon = false;
    InstallFailure failure;
    bool installed = Install(row.installDir, &failure);
    world.afterCall = nullptr;
    EXPECT_EQ(attackerWon, row.actWorks) << row.name;
    EXPECT_EQ(installed, row.installs) << row.name << ": " << failure.what.c_str()
                                       << failure.reason.c_str();
    if (!row.installs) {
      std::string said = std::string(failure.what.c_str()) + failure.reason.c_str();
      EXPECT_NE(said.find(row.what), std::string::npos) << row.name << ": " << said;
    }
    for (const std::string& program : seen.ran) {
      EXPECT_NE(program, kPlanted) << row.name;
    }
    for (const std::string& file : seen.loaded) {
      EXPECT_NE(file, kPlanted) << row.name;
    }
    EXPECT_NE(fake::Find(kSystem + "OdbcFb.dll") ? fake::Find(kSystem + "OdbcFb.dll")->data : "",
              kPlanted)
        << row.name;
    EXPECT_NE(fake::Find(kSystem + "FlexCell.ocx") ? fake::Find(kSystem + "FlexCell.ocx")->data : "",
              kPlanted)
        << row.name;
    // A value that names another folder is never taken as the driver's.
    if (installed) {
      for (const char* value : {"Driver", "Setup"}) {
        EXPECT_EQ(world.registry[kDriverKey + value], kSystem + "odbcFb.dll") << row.name;
      }
    }
    if (row.installs) {
      EXPECT_EQ(seen.ran.size(), 2u) << row.name;  // the server's setup and regsvr32
      EXPECT_EQ(seen.ran.empty() ? "" : seen.ran.front(), Bytes(PayloadServerSetup)) << row.name;
      EXPECT_EQ(seen.loaded, (std::vector<std::string>{Bytes(PayloadOdbcScript),
                                                       Bytes(PayloadOdbcDriver)}))
          << row.name;
    }
    // Nothing of the installation's reached the places a link pointed to, nor
    // a folder another user made.
    EXPECT_EQ(fake::Find("C:\\users\\user\\Temp\\zj.exe"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "zj.exe"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "Corvane房产中介系统"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "a"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "说明.txt"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(kSystem + "kernel32.dll"), nullptr) << row.name;  // never made or written
    EXPECT_EQ(fake::Find(kSystem + "Corvane房产中介系统.lnk"), nullptr) << row.name;
    if (installed) {
      EXPECT_NE(fake::Find("C:\\Users\\Public\\Desktop\\Corvane房产中介系统.lnk"), nullptr) << row.name;
    }
  }
  // The rows that refuse the folder refuse it before anything is written.
  for (const char* refused : {"C:\\users\\user\\Corvane\\", "\\\\server\\share\\Corvane\\",
                              "C:\\100%windir%\\"}) {
    Seen seen;
    PrepareMachine(&seen);
    InstallFailure failure;
    EXPECT_FALSE(Install(refused, &failure)) << refused;
    for (const char* kind : {"MakeDirectory", "CreateAdminOnlyFile", "CreateForWrite",
                             "MakeAdminOnlyFolder", "StartProgram", "CopyFile", "RemoveFile"}) {
      for (const std::string& call : fake::CallsStartingWith(kind)) {
        // Only the journal's own folder below the Windows folder, made before
        // anything else and gone again.
        EXPECT_NE(call.find("C:\\windows\\Temp\\CorvaneJournal-"), std::string::npos) << refused << ": " << call;
      }
    }
    for (const auto& node : fake::TheWorld().nodes) {
      EXPECT_EQ(node.first.find("CorvaneJournal-"), std::string::npos) << refused << ": " << node.first;
    }
  }
}


// What an administrator's install place is made of, level by level, for the
// rows below: who may change each folder, and what another user can do to
// what Windows will run elevated.
bool OthersCanRemove(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node && node->othersMayWrite && !(node->directory && node->othersAddFilesOnly);
}

// Wherever the application goes, what Windows later runs elevated (the
// uninstaller, from the entry) and what it trusts (the record) lie in a chain
// of folders that no other user can rename, delete, replace or add to; the
// programs are administrators' alone; the application's own data stays
// writable where its place made it so. A place that cannot be made so is
// refused before anything is written, and a failed installation gives every
// folder its descriptor back.
TEST(Attacks, WhatWindowsRunsElevatedLiesWhereOnlyAdministratorsCanChangeIt) {
  const std::string kPlace = "C:\\Corvane\\";
  const std::string app = kPlace + "Corvane房产中介系统\\";
  fake::World& world = fake::TheWorld();
  // An installation by an earlier version into kPlace, made before anybody
  // re-secured anything: every level inherits "others may change" from C:\,
  // and its uninstaller and record lie beside the program.
  auto earlierOpenInstallation = [&] {
    fake::AddFile(app + "说明.txt", "the agency's notes");
    fake::AddFile(app + "Corvane房产中介系统.exe", "MZ an earlier program");
    fake::AddFile(app + "Uninstall.exe", "MZ an earlier uninstaller");
    fake::AddFile(app + "Uninstall.dat", "Corvane房产中介系统 安装记录 1\r\n");
  };
  struct Row {
    const char* name;
    std::string installDir;
    std::function<void()> arrange;
    bool installs;
    const char* what;   // a piece of the refusal
    bool openPlace;     // others could change the place before: it became ours
  } rows[] = {
      {"a new folder below C:\\", kPlace, nullptr, true, "", true},
      {"an earlier installation where others may change every level", kPlace, earlierOpenInstallation,
       true, "", true},
      {"a new folder below a new folder below C:\\", "C:\\Apps\\Corvane\\", nullptr, true, "", true},
      {"below Program Files", "C:\\Program Files\\Corvane软件\\", nullptr, true, "", false},
      {"a level above others may change, with another program in it", "C:\\Apps\\Corvane\\",
       [&] { fake::AddFile("C:\\Apps\\Other\\other.exe", "MZ another program"); }, false,
       "改名、删除或替换", false},
      {"an install folder others may change, with another program's folder in it", kPlace,
       [&] { fake::AddFile(kPlace + "Other\\other.exe", "MZ another program"); }, false,
       "改名、删除或替换", false},
  };
  for (const Row& row : rows) {
    Seen seen;
    PrepareMachine(&seen);
    if (row.arrange) row.arrange();
    InstallFailure failure;
    bool installed = Install(row.installDir, &failure);
    EXPECT_EQ(installed, row.installs) << row.name << ": " << failure.reason.c_str();
    if (!installed) {
      std::string said = std::string(failure.what.c_str()) + failure.reason.c_str();
      EXPECT_NE(said.find(row.what), std::string::npos) << row.name << ": " << said;
      EXPECT_TRUE(fake::CallsStartingWith("WriteFolderDacl").empty()) << row.name;
      EXPECT_EQ(fake::Find(row.installDir + "Corvane房产中介系统"), nullptr) << row.name;
      continue;
    }
    const std::string here = row.installDir + "Corvane房产中介系统\\";
    const std::string own = row.installDir + kUninstallerFolder;
    // The chain from the root to the uninstaller: nobody else renames,
    // deletes or replaces a level, nor adds to the uninstaller's folder.
    for (std::string level = own; level.size() > 3; level = level.substr(0, level.find_last_of('\\'))) {
      EXPECT_FALSE(OthersCanRemove(level)) << row.name << ": " << level;
    }
    EXPECT_FALSE(fake::Find(own)->othersMayWrite) << row.name;
    for (const char* name : {"Uninstall.exe", "Uninstall.dat"}) {
      fake::Node* file = fake::Find(own + "\\" + name);
      ASSERT_NE(file, nullptr) << row.name << ": " << name;
      EXPECT_FALSE(file->othersMayWrite) << row.name << ": " << name;
      EXPECT_TRUE(file->usersMayRun) << row.name << ": " << name;
    }
    // An earlier version's uninstaller and record beside the program are gone.
    EXPECT_EQ(fake::Find(here + "Uninstall.exe"), nullptr) << row.name;
    EXPECT_EQ(fake::Find(here + "Uninstall.dat"), nullptr) << row.name;
    // Every file of ours: a program is administrators' alone; the data is
    // as writable as the place made it before (outside Program Files the
    // application writes beside itself).
    for (const auto& node : world.nodes) {
      const std::string& path = node.first;
      if (path.compare(0, here.size(), here) != 0 || path.find("\\Uninstall") != std::string::npos) continue;
      if (node.second.directory) {
        EXPECT_EQ(node.second.othersAddFilesOnly, row.openPlace) << row.name << ": " << path;
        EXPECT_FALSE(OthersCanRemove(path)) << row.name << ": " << path;
      } else if (IsProgramFile(path.c_str())) {
        EXPECT_FALSE(node.second.othersMayWrite) << row.name << ": " << path;
        EXPECT_TRUE(node.second.usersMayRun) << row.name << ": " << path;
      } else {
        EXPECT_EQ(node.second.othersMayWrite, row.openPlace) << row.name << ": " << path;
      }
    }
    if (row.openPlace) {
      // The agency's own notes of the earlier installation stay theirs.
      if (row.arrange) {
        EXPECT_EQ(fake::Find(here + "说明.txt")->data, "the agency's notes") << row.name;
      }
      // What another user tries afterwards: the review's way in (rename the
      // application's folder, put a folder of theirs with their own
      // Uninstall.exe in its place) and its variants.
      EXPECT_FALSE(fake::OtherUserRenames(here.substr(0, here.size() - 1), row.installDir + "moved")) << row.name;
      EXPECT_FALSE(fake::OtherUserRenames(row.installDir.substr(0, row.installDir.size() - 1), "C:\\moved")) << row.name;
      EXPECT_FALSE(fake::OtherUserRenames(own, here + "moved")) << row.name;
      EXPECT_FALSE(fake::OtherUserDeletes(own + "\\Uninstall.exe")) << row.name;
      EXPECT_FALSE(fake::OtherUserWrites(own + "\\version.dll", kPlanted)) << row.name;
      EXPECT_FALSE(fake::OtherUserWrites(here + "Corvane房产中介系统.exe", kPlanted)) << row.name;
      EXPECT_FALSE(fake::OtherUserLinks(here + "junction", "C:\\windows\\system32")) << row.name;
      EXPECT_FALSE(fake::OtherUserWrites(row.installDir + "version.dll", kPlanted)) << row.name;
      // The application itself, run by any user, still writes its data.
      EXPECT_TRUE(fake::OtherUserWrites(here + "说明.txt", "notes of the day")) << row.name;
      EXPECT_TRUE(fake::OtherUserWrites(here + "今天.log", "a new file of the program's")) << row.name;
    } else {
      EXPECT_TRUE(fake::CallsStartingWith("WriteFolderDacl").empty()) << row.name;
    }
  }

  // A failed installation over the earlier one gives every folder the
  // descriptor it had: the machine ends as it began.
  Seen seen;
  PrepareMachine(&seen);
  earlierOpenInstallation();
  world.programExitCodes[kSystem + "regsvr32.exe"] = 5;
  world.programEffects.erase(kSystem + "regsvr32.exe");
  InstallFailure failure;
  EXPECT_FALSE(Install(kPlace, &failure));
  EXPECT_FALSE(fake::CallsStartingWith("WriteFolderDacl").empty());
  for (const std::string& folder : {kPlace.substr(0, kPlace.size() - 1), app.substr(0, app.size() - 1)}) {
    EXPECT_TRUE(fake::Find(folder)->othersMayWrite) << folder;
    EXPECT_FALSE(fake::Find(folder)->othersAddFilesOnly) << folder;
  }
  EXPECT_EQ(fake::Find(app + "Uninstall.exe")->data, "MZ an earlier uninstaller");
  EXPECT_EQ(fake::Find(app + "Corvane房产中介系统.exe")->data, "MZ an earlier program");
  EXPECT_EQ(fake::Find(app + "Uninstall"), nullptr);
}

}  // namespace

// The removal against the same user, in an install folder they may change
// (C:\Corvane, whose folders and files inherit their right to change them):
// before it starts, or between its check of a file or folder and its
// delete, they turn a level into a junction to a place of theirs that holds
// links to what they want deleted. Nothing outside the files we installed
// is ever written or deleted; what lies behind a link stays, is logged, and
// is never followed.
namespace removal {

const std::string kDir = "C:\\Corvane\\";
const std::string kApp = kDir + "Corvane房产中介系统\\";
const std::string kRecord = kApp + "Uninstall\\Uninstall.dat";
// A place of the other user's, and what they want deleted: an empty folder
// and a file of the system's, the file holding exactly the bytes the record
// names, so that only the link check can keep it.
const std::string kTheirs = "C:\\Users\\Public\\theirs";
const std::string kVictimFolder = "C:\\windows\\system32\\Victim";
const std::string kVictimFile = "C:\\windows\\system32\\Victim\\f.txt";
const std::string kBytes = "bytes the record names";

// The record's line of a file of kBytes below the install directory.
std::string FileLine(const std::string& path) {
  RecordLine line;
  line.kind = RecordKind::File;
  line.path = Text(path.c_str());
  line.size = kBytes.size();
  line.crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(kBytes.data()),
                                         static_cast<uInt>(kBytes.size())));
  return RecordLineText(line).c_str();
}

// Everything of the machine outside the install directory, less what the
// removal is there to change: the logs, its own temporary folders, the
// all-users shortcut, the shared files in the system folder.
std::map<std::string, std::string> Outside() {
  std::map<std::string, std::string> outside;
  for (const auto& node : fake::TheWorld().nodes) {
    const std::string& path = node.first;
    if (path.compare(0, kDir.size(), kDir) == 0 || path == kDir.substr(0, kDir.size() - 1) ||
        path.find(".log") != std::string::npos ||
        path.find("\\Temp\\CorvaneUninstall-") != std::string::npos ||
        path.find("Desktop\\Corvane房产中介系统.lnk") != std::string::npos ||
        path == kSystem + "OdbcFb.dll" || path == kSystem + "FlexCell.ocx") {
      continue;
    }
    outside[path] = node.second.data + "|" + std::to_string(node.second.attributes) + "|" +
                    node.second.linkTarget;
  }
  return outside;
}

// The last log the removal wrote.
std::string RemovalLog() {
  for (const auto& node : fake::TheWorld().nodes) {
    if (node.first.find("CorvaneUninstall-") != std::string::npos && node.first.find(".log") != std::string::npos) {
      return node.second.data;
    }
  }
  return "";
}

TEST(Attacks, TheRemovalWritesAndDeletesNothingOutsideOurFiles) {
  Seen seen;
  struct Row {
    const char* name;
    std::function<void()> arrange;                         // after the installation
    std::function<void(const std::string& call)> between;  // after each call of the removal
    std::vector<std::string> stay;                         // paths that must still be there
    const char* logged;                                    // a piece of the log
  };
  const std::string a = kApp + "A", b = kApp + "A\\B", file = kApp + "A\\B\\f.txt";
  std::vector<Row> rows = {
      {"a subfolder of the archive made a junction to a place with a link to a victim folder",
       [&] {
         fake::OtherUserDeletes(file);
         fake::OtherUserDeletes(b);
         fake::OtherUserDeletes(a);
         ASSERT_TRUE(Act(fake::OtherUserLinks(a, kTheirs)));
       },
       nullptr, {kVictimFolder, kVictimFile}, "是链接、指向别处或无法检查"},
      {"a folder of the archive made a junction between its check and its delete", nullptr,
       [&](const std::string& call) {
         if (call == "OpenToRemove " + b && Act(fake::OtherUserDeletes(b))) {
           Act(fake::OtherUserLinks(b, kVictimFolder));
         }
       },
       {kVictimFolder, kVictimFile}, "它是链接"},
      {"the application's folder made a junction between its check and its delete", nullptr,
       [&](const std::string& call) {
         if (call == "OpenToRemove " + kApp.substr(0, kApp.size() - 1) &&
             Act(fake::OtherUserDeletes(kApp.substr(0, kApp.size() - 1)))) {
           Act(fake::OtherUserLinks(kApp.substr(0, kApp.size() - 1), kVictimFolder));
         }
       },
       {kVictimFolder, kVictimFile}, "它是链接"},
      {"a file and the levels above it changed between the file's check and its delete", nullptr,
       [&](const std::string& call) {
         if (call == "DeleteByHandle " + file) {
           // Held: none of them can be deleted, so none becomes a junction.
           EXPECT_FALSE(Act(fake::OtherUserDeletes(b)));
           EXPECT_FALSE(Act(fake::OtherUserLinks(a, kTheirs)));
           EXPECT_FALSE(Act(fake::OtherUserWrites(file, "their bytes")));
         }
       },
       {kVictimFolder, kVictimFile}, ""},
      {"a file of ours with a second name (a hard link to a file of the system's)",
       [&] { fake::Find(file)->links = 2; }, nullptr, {kVictimFolder, kVictimFile, file},
       "它还有别的名字（硬链接）"},
  };
  for (const Row& row : rows) {
    PrepareMachine(&seen);
    InstallFailure failure;
    ASSERT_TRUE(Install(kDir, &failure)) << row.name << ": " << failure.reason.c_str();
    CloseInstallLog();
    fake::World& world = fake::TheWorld();
    // The install folder and the application's folders as an earlier version
    // left them, before an installation made such a place administrators':
    // others may change them, and the removal has to keep itself safe there.
    for (auto& node : world.nodes) {
      bool inPlace = node.first.compare(0, kDir.size(), kDir) == 0 || node.first == kDir.substr(0, kDir.size() - 1);
      if (!inPlace || !node.second.directory || node.first.find("\\Uninstall") != std::string::npos) {
        continue;
      }
      node.second.othersMayWrite = true;
      node.second.othersAddFilesOnly = false;
    }
    // A record folder two levels deep, as a real archive may have.
    for (const std::string& level : {a, b}) {
      fake::AddDirectory(level);
      world.nodes[level].othersMayWrite = true;
    }
    fake::AddFile(file, kBytes);
    world.nodes[file].othersMayWrite = true;
    fake::Find(kRecord)->data += "D Corvane房产中介系统\\A\r\nD Corvane房产中介系统\\A\\B\r\n" +
                                 FileLine("Corvane房产中介系统\\A\\B\\f.txt");
    fake::AddDirectory(kVictimFolder);
    fake::AddFile(kVictimFile, kBytes);
    OtherUsersFolder(kTheirs);
    fake::TheWorld().nodes[kTheirs + "\\B"].directory = true;
    fake::Node& link = fake::TheWorld().nodes[kTheirs + "\\B"];
    link.attributes = 0x10 | 0x400;
    link.linkTarget = kVictimFolder;
    link.ownerTrusted = false;
    attackerWon = false;
    if (row.arrange) row.arrange();
    world.modulePath = kApp + "Uninstall\\Uninstall.exe";
    world.mutexes.clear();
    RunUninstallerCopies();
    const std::map<std::string, std::string> before = Outside();
    world.afterCall = row.between;
    int exitCode = RunUninstaller("/S");
    world.afterCall = nullptr;
    EXPECT_EQ(exitCode, 0) << row.name;
    EXPECT_EQ(Outside(), before) << row.name;
    for (const std::string& path : row.stay) EXPECT_NE(fake::Find(path), nullptr) << row.name << ": " << path;
    EXPECT_EQ(fake::Find(kApp + "说明.txt"), nullptr) << row.name;  // the rest went as usual
    EXPECT_NE(RemovalLog().find(row.logged), std::string::npos) << row.name << "\n" << RemovalLog();
  }
}

}  // namespace removal
