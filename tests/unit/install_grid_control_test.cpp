// TryCreateComObject and RegisterGridControl against the fake COM registry,
// disk and process log.
#include "install/grid_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wizard_state.h"
#include "install/child_environment.h"
#include "payload/payload_store.h"
#include "platform/fake/fake.h"

namespace {

// The class id that is probed, and that the regsvr32 effect marks as registered.
const char kClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
// The place the grid control must end up, and the only copy regsvr32 is allowed to register.
const char kSystemCopy[] = "C:\\windows\\system32\\FlexCell.ocx";
// The expected registration command: regsvr32 quoted, /s, then the quoted system copy.
const char kRegistration[] =
    "\"C:\\windows\\system32\\regsvr32.exe\" /s \"C:\\windows\\system32\\FlexCell.ocx\"";

// The embedded control's bytes. The system copy must match them exactly.
std::string GridPayload() {
  return std::string(reinterpret_cast<const char*>(PayloadData(PayloadGridControl)),
                     PayloadLength(PayloadGridControl));
}

// How the installation starts its programs on the fake machine.
ProgramSetting Programs() {
  // The programs run in the system folder. The test below expects the child's PATH to start with
  // the first of these three folders.
  return ProgramSetting{"C:\\windows\\system32",
                        ChildEnvironment({"C:\\windows\\system32", "C:\\windows",
                                          "C:\\windows\\Temp\\CorvaneSetup-1"})};
}

// A fresh world whose installer was started as module (which makes its
// folder the executable folder); the start's own calls are dropped.
void StartFrom(const std::string& module) {
  fake::Reset();
  fake::AddFile(module, "MZ");
  fake::TheWorld().modulePath = module;
  // The wizard's start must succeed; it is what fixes the executable folder that the staging path
  // is built from.
  ASSERT_EQ(RunWizard(), 0);
  // The start's own calls are dropped, so Effects and CallsStartingWith see only the registration.
  fake::TheWorld().calls.clear();
}

// The calls of the kinds that show what the registration did.
std::vector<std::string> Effects() {
  // Keeps every call whose text starts with one of the kinds, in recorded order. All other calls
  // are left out.
  std::vector<std::string> out;
  for (const std::string& call : fake::TheWorld().calls) {
    for (const char* kind : {"ClassIdFromText ", "CreateComObject ", "RunComObject ",
                             "ReleaseComObject ", "Exists ", "CreateForWrite ",
                             "CreateAdminOnlyFile ", "KeepReadOnly ", "CopyFile ", "RemoveFile ",
                             "DeleteHeldFile ", "OpenForRead ", "StartProcess ", "StartProgram ",
                             "WaitForProcess ", "MessageBox "}) {
      if (call.rfind(kind, 0) == 0) out.push_back(call);
    }
  }
  return out;
}

// regsvr32 registers the class when it is given the file in the system folder.
void RegsvrRegistersTheClass() {
  fake::TheWorld().programEffects["C:\\windows\\system32\\regsvr32.exe"] =
      [](const std::string& line) {
        // The class becomes registered only when the command line names the system copy and that
        // file already exists. A registration run from the staging copy, or before the copy is
        // made, therefore fails the second probe.
        if (line.find("\"C:\\windows\\system32\\FlexCell.ocx\"") != std::string::npos &&
            fake::Find(kSystemCopy)) {
          // Only the registered flag is set; the other fields keep their values.
          fake::TheWorld().comClasses[kClass].registered = true;
        }
      };
}

TEST(GridControl, AClassThatCanBeCreatedTouchesNoFileAndReleasesItsProbeOnce) {
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  // A default ComClass can be created, so the first probe succeeds at once.
  fake::TheWorld().comClasses[kClass] = fake::ComClass();
  InstallFailure failure;
  EXPECT_TRUE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure));
  // A successful first probe is all that happens: conversion, one creation, running the object and
  // releasing it.
  std::vector<std::string> expected = {
      std::string("ClassIdFromText ") + kClass, "CreateComObject context=23",
      std::string("RunComObject ") + kClass, std::string("ReleaseComObject ") + kClass};
  EXPECT_EQ(Effects(), expected);
  // The probe's object is released again, so no COM object stays alive.
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
  // No regsvr32 process is started when the class already works.
  EXPECT_TRUE(fake::TheWorld().processes.empty());
}

TEST(GridControl, AMissingClassIsWrittenBesideTheInstallerCopiedDeletedRegisteredAndProbedAgain) {
  struct Row {
    const char* module;
    const char* staging;
  } rows[] = {
      {"C:\\Setup\\CorvaneSetup.exe", "C:\\Setup\\FlexCell.ocx"},
      {"C:\\下载\\誠 信\\CorvaneSetup.exe", "C:\\下载\\誠 信\\FlexCell.ocx"},
      {"C:\\CorvaneSetup.exe", "C:\\FlexCell.ocx"},  // a drive's root: "C:" + "\FlexCell.ocx"
  };
  for (const Row& row : rows) {
    StartFrom(row.module);
    RegsvrRegistersTheClass();
    InstallFailure failure;
    EXPECT_TRUE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure)) << row.module;
    std::string staging = row.staging;
    // The expected order: the probe fails, then the payload is written beside the installer as an
    // admin-only file and kept read-only. Next it is copied to the system folder and the staging
    // file is deleted. Then the system copy is read back, regsvr32 is started hidden and waited
    // on, and the class is probed again.
    std::vector<std::string> expected = {
        std::string("ClassIdFromText ") + kClass,
        "CreateComObject context=23",
        "CreateAdminOnlyFile " + staging,
        "KeepReadOnly " + staging,
        "CopyFile " + staging + " -> " + kSystemCopy,
        "DeleteHeldFile " + staging,  // by the handle that held it, not by its name
        std::string("OpenForRead ") + kSystemCopy,  // compared with the payload
        std::string("StartProgram C:\\windows\\system32\\regsvr32.exe | ") + kRegistration +
            " show=0",
        std::string("WaitForProcess ") + kRegistration,
        std::string("ClassIdFromText ") + kClass,
        "CreateComObject context=23",
        std::string("RunComObject ") + kClass,
        std::string("ReleaseComObject ") + kClass,
    };
    EXPECT_EQ(Effects(), expected) << row.module;
    // The system copy holds the payload's bytes, and the staging file is gone.
    ASSERT_NE(fake::Find(kSystemCopy), nullptr) << row.module;
    EXPECT_EQ(fake::Find(kSystemCopy)->data, GridPayload()) << row.module;
    EXPECT_EQ(fake::Find(staging), nullptr) << row.module;
    // Exactly one process was started, regsvr32 with show state 0.
    ASSERT_EQ(fake::TheWorld().processes.size(), 1u) << row.module;
    EXPECT_EQ(fake::TheWorld().processes[0].program, "C:\\windows\\system32\\regsvr32.exe");
    EXPECT_EQ(fake::TheWorld().processes[0].showState, 0);
    // In the system folder, with the installation's own environment.
    EXPECT_EQ(fake::TheWorld().processes[0].workingDirectory, "C:\\windows\\system32");
    // The environment string separates variables with "|". The test finds PATH by its leading bar
    // and expects the system folder first.
    EXPECT_NE(fake::TheWorld().processes[0].environment.find("|PATH=C:\\windows\\system32;"),
              std::string::npos);
    // The second probe's object is released too.
    EXPECT_EQ(fake::TheWorld().liveComObjects, 0) << row.module;
    // No box is shown, because reporting is left to the caller.
    EXPECT_TRUE(fake::TheWorld().messageBoxes.empty()) << row.module;
  }
}

TEST(GridControl, AFileAlreadyBesideTheInstallerIsReplacedByThePayload) {
  // Whatever lies there (a partial write of an earlier run, or a planted
  // file) never reaches the system folder.
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  RegsvrRegistersTheClass();
  // The planted file's bytes differ from the payload, so a copy of it would fail the data check
  // below.
  fake::AddFile("C:\\Setup\\FlexCell.ocx", "MZ something else");
  InstallFailure failure;
  EXPECT_TRUE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure));
  ASSERT_NE(fake::Find(kSystemCopy), nullptr);
  EXPECT_EQ(fake::Find(kSystemCopy)->data, GridPayload());
  EXPECT_EQ(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr);
  // The planted file causes no second registration.
  EXPECT_EQ(fake::CallsStartingWith("StartProgram").size(), 1u);
}

TEST(GridControl, EachFailingStepStopsTheRegistrationAndSaysWhy) {
  struct Row {
    const char* name;
    // Sets up the failing condition after the fresh start and the regsvr32 effect.
    void (*arrange)();
    const char* what;    // the start of the failure's sentence
    const char* reason;  // a piece of its reason
    bool copied;         // the copy into the system folder was tried
    bool started;        // regsvr32 was started
  } rows[] = {
      {"full disk", [] { fake::TheWorld().diskFull = true; }, "写出文件错误！",
       "错误 112：磁盘空间不足。", false, false},
      {"disk with 10 bytes free", [] { fake::TheWorld().drives['C'].freeBytes = 10; },
       "写出文件错误！", "错误 112：磁盘空间不足。", false, false},
      {"read-only file in the way",
       [] { fake::AddFile("C:\\Setup\\FlexCell.ocx", "old", 0x21); }, "写出文件错误！",
       "错误 5：拒绝访问。", false, false},
      {"installer's folder gone",
       [] {
         // With both the module and its folder gone, nothing can be staged beside the installer.
         fake::TheWorld().nodes.erase("C:\\Setup\\CorvaneSetup.exe");
         fake::TheWorld().nodes.erase("C:\\Setup");
       },
       "无法在安装程序所在的文件夹中暂存", "无法创建文件夹", false, false},
      {"no system folder", [] { fake::TheWorld().specialFolders.erase(37); },
       "无法安装表格控件", "找不到 Windows 系统目录", false, false},
      {"read-only control in the system folder",
       [] { fake::AddFile(kSystemCopy, "old", 0x21); }, "无法把表格控件 FlexCell.ocx 复制到系统目录",
       "错误 5：拒绝访问。", true, false},
      {"regsvr32 missing",
       [] { fake::TheWorld().nodes.erase("C:\\windows\\system32\\regsvr32.exe"); },
       "无法启动 regsvr32", "错误 2：系统找不到指定的文件。", true, true},
      {"regsvr32 fails",
       [] { fake::TheWorld().programExitCodes["C:\\windows\\system32\\regsvr32.exe"] = 3; },
       "表格控件 FlexCell.ocx 没有注册成功", "regsvr32 的退出代码为 3", true, true},
      {"registered but still not creatable",
       [] { fake::TheWorld().programEffects.clear(); }, "表格控件 FlexCell.ocx 注册后仍无法使用",
       "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}", true, true},
      {"an object that will not run",
       [] {
         // The class exists, but its object fails to run, so even the second probe fails.
         fake::ComClass cls;
         cls.runFails = true;
         fake::TheWorld().comClasses[kClass] = cls;
       },
       "表格控件 FlexCell.ocx 注册后仍无法使用", "无法创建 COM 类", true, true},
  };
  for (const Row& row : rows) {
    StartFrom("C:\\Setup\\CorvaneSetup.exe");
    RegsvrRegistersTheClass();
    row.arrange();
    InstallFailure failure;
    EXPECT_FALSE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure)) << row.name;
    // The failure's what text must begin with the row's text, and its reason only has to contain
    // the row's piece.
    EXPECT_EQ(std::string(failure.what.c_str()).rfind(row.what, 0), 0u)
        << row.name << ": " << failure.what.c_str();
    EXPECT_NE(std::string(failure.reason.c_str()).find(row.reason), std::string::npos)
        << row.name << ": " << failure.reason.c_str();
    // At most one copy and at most one regsvr32 start happen, depending on how far the row gets.
    EXPECT_EQ(fake::CallsStartingWith("CopyFile").size(), row.copied ? 1u : 0u) << row.name;
    EXPECT_EQ(fake::CallsStartingWith("StartProgram").size(), row.started ? 1u : 0u) << row.name;
    // The registration itself never shows a box.
    EXPECT_TRUE(fake::TheWorld().messageBoxes.empty()) << row.name;  // the caller tells the user
    EXPECT_EQ(fake::TheWorld().liveComObjects, 0) << row.name;
    // Whenever the copy was attempted, the staging file has been deleted again afterwards.
    if (row.copied) {
      EXPECT_EQ(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr) << row.name;  // staging deleted
    }
  }
}

TEST(GridControl, APartialStagingWriteIsDeletedAgain) {
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  // Ten free bytes are too few for the payload, so the write stops part way.
  fake::TheWorld().drives['C'].freeBytes = 10;
  InstallFailure failure;
  EXPECT_FALSE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure));
  // The partly written staging file is removed, and nothing reaches the system folder.
  EXPECT_EQ(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr);
  EXPECT_EQ(fake::Find(kSystemCopy), nullptr);
}

TEST(GridControl, ARefusedRemoteContextIsTriedOnceMoreWithoutIt) {
  struct Row {
    const char* name;
    fake::ComClass cls;
    // The fake's ComClass is built from the braces in each row below.
    std::vector<std::string> creations;  // of the first probe and, after registering, the second
    bool registers;
  } rows[] = {
      {"registered", {true, false, true},
       {"CreateComObject context=23", "CreateComObject context=7"}, false},
      {"not registered", {false, false, true},
       {"CreateComObject context=23", "CreateComObject context=7", "CreateComObject context=23",
        "CreateComObject context=7"},
       true},
      {"not registered, remote accepted", {false, false, false},
       {"CreateComObject context=23", "CreateComObject context=23"}, true},
  };
  for (const Row& row : rows) {
    StartFrom("C:\\Setup\\CorvaneSetup.exe");
    RegsvrRegistersTheClass();
    fake::TheWorld().comClasses[kClass] = row.cls;
    InstallFailure failure;
    EXPECT_TRUE(RegisterGridControl(GetExecutableFolder(), Programs(), &failure)) << row.name;
    // The exact creation sequence: context 23 first, then 7 as the retry the test name describes.
    // A second probe repeats this sequence after registering.
    EXPECT_EQ(fake::CallsStartingWith("CreateComObject"), row.creations) << row.name;
    // regsvr32 runs only in the rows where the first probe found no class.
    EXPECT_EQ(fake::TheWorld().processes.size(), row.registers ? 1u : 0u) << row.name;
    EXPECT_EQ(fake::TheWorld().liveComObjects, 0) << row.name;
  }
}

TEST(TryCreateComObject, KeepsOneObjectInTheHolderAndLeavesItOnFailure) {
  fake::Reset();
  fake::TheWorld().comClasses[kClass] = fake::ComClass();
  fake::TheWorld().comClasses["FlexCell.Grid"] = fake::ComClass();
  fake::ComClass broken;
  broken.runFails = true;
  fake::TheWorld().comClasses["Broken.Grid"] = broken;
  // The holder starts empty, and each success stores its new object in it.
  platform::ComObject holder = nullptr;

  EXPECT_TRUE(TryCreateComObject(kClass, &holder));
  platform::ComObject first = holder;
  EXPECT_NE(first, nullptr);
  EXPECT_TRUE(TryCreateComObject("FlexCell.Grid", &holder));  // a ProgID
  // The second success replaces the object in the holder. The live count of 1 shows that the first
  // object was released, not leaked.
  EXPECT_NE(holder, first);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 1);  // the first one was released

  platform::ComObject kept = holder;
  EXPECT_FALSE(TryCreateComObject("No.Such.ProgId", &holder));
  EXPECT_FALSE(TryCreateComObject("{00000000-0000-0000-0000-000000000001}", &holder));
  EXPECT_FALSE(TryCreateComObject("Broken.Grid", &holder));
  // Each failure leaves the held object in place and does not release it.
  EXPECT_EQ(holder, kept);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 1);
  // A text that names no class goes no further than the conversion.
  EXPECT_EQ(fake::CallsStartingWith("CreateComObject").size(), 4u);
  // The caller owns the last held object and releases it, which brings the live count back to
  // zero.
  platform::ReleaseComObject(holder);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
}

}  // namespace
