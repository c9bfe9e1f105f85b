// TryCreateComObject and RegisterGridControl against the fake COM registry,
// disk and process log.
#include "install/grid_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wizard_state.h"
#include "payload/payload_store.h"
#include "platform/fake/fake.h"

namespace {

const char kClass[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const char kSystemCopy[] = "C:\\windows\\system32\\FlexCell.ocx";
const char kRegistration[] =
    "\"C:\\windows\\system32\\regsvr32.exe\" /s \"C:\\windows\\system32\\FlexCell.ocx\"";

std::string GridPayload() {
  return std::string(reinterpret_cast<const char*>(PayloadData(PayloadGridControl)),
                     PayloadLength(PayloadGridControl));
}

// A fresh world whose installer was started as module (which makes its
// folder the executable folder); the start's own calls are dropped.
void StartFrom(const std::string& module) {
  fake::Reset();
  fake::AddFile(module, "MZ");
  fake::TheWorld().modulePath = module;
  ASSERT_EQ(RunWizard(), 0);
  fake::TheWorld().calls.clear();
}

// The calls of the kinds that show what the registration did.
std::vector<std::string> Effects() {
  std::vector<std::string> out;
  for (const std::string& call : fake::TheWorld().calls) {
    for (const char* kind : {"ClassIdFromText ", "CreateComObject ", "RunComObject ",
                             "ReleaseComObject ", "Exists ", "CreateForWrite ", "CopyFile ",
                             "RemoveFile ", "StartProcess ", "WaitForProcess ", "MessageBox "}) {
      if (call.rfind(kind, 0) == 0) out.push_back(call);
    }
  }
  return out;
}

// regsvr32 registers the class when it is given the file in the system folder.
void RegsvrRegistersTheClass() {
  fake::TheWorld().programEffects["C:\\windows\\system32\\regsvr32.exe"] =
      [](const std::string& line) {
        if (line.find("\"C:\\windows\\system32\\FlexCell.ocx\"") != std::string::npos &&
            fake::Find(kSystemCopy)) {
          fake::TheWorld().comClasses[kClass].registered = true;
        }
      };
}

TEST(GridControl, AClassThatCanBeCreatedTouchesNoFileAndReleasesItsProbeOnce) {
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  fake::TheWorld().comClasses[kClass] = fake::ComClass();
  RegisterGridControl();
  std::vector<std::string> expected = {
      std::string("ClassIdFromText ") + kClass, "CreateComObject context=23",
      std::string("RunComObject ") + kClass, std::string("ReleaseComObject ") + kClass};
  EXPECT_EQ(Effects(), expected);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
  EXPECT_TRUE(fake::TheWorld().processes.empty());
}

TEST(GridControl, AMissingClassIsWrittenBesideTheInstallerCopiedDeletedAndRegistered) {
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
    RegisterGridControl();
    std::string staging = row.staging;
    std::vector<std::string> expected = {
        std::string("ClassIdFromText ") + kClass,
        "CreateComObject context=23",
        "CreateForWrite " + staging,
        "CopyFile " + staging + " -> " + kSystemCopy,
        "RemoveFile " + staging,
        std::string("StartProcess ") + kRegistration + " show=0",
        std::string("WaitForProcess ") + kRegistration,
    };
    EXPECT_EQ(Effects(), expected) << row.module;
    ASSERT_NE(fake::Find(kSystemCopy), nullptr) << row.module;
    EXPECT_EQ(fake::Find(kSystemCopy)->data, GridPayload()) << row.module;
    EXPECT_EQ(fake::Find(staging), nullptr) << row.module;
    ASSERT_EQ(fake::TheWorld().processes.size(), 1u) << row.module;
    EXPECT_EQ(fake::TheWorld().processes[0].program, "C:\\windows\\system32\\regsvr32.exe");
    EXPECT_EQ(fake::TheWorld().processes[0].showState, 0);
    // Registered now, and not probed a second time.
    EXPECT_TRUE(fake::TheWorld().comClasses[kClass].registered) << row.module;
    EXPECT_EQ(fake::CallsStartingWith("ClassIdFromText").size(), 1u) << row.module;
    EXPECT_EQ(fake::TheWorld().liveComObjects, 0) << row.module;
    EXPECT_TRUE(fake::TheWorld().messageBoxes.empty()) << row.module;
  }
}

TEST(GridControl, AFileAlreadyBesideTheInstallerIsReplacedByThePayload) {
  // Whatever lies there (a partial write of an earlier run, or a planted
  // file) never reaches the system folder.
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  fake::AddFile("C:\\Setup\\FlexCell.ocx", "MZ something else");
  RegisterGridControl();
  ASSERT_NE(fake::Find(kSystemCopy), nullptr);
  EXPECT_EQ(fake::Find(kSystemCopy)->data, GridPayload());
  EXPECT_EQ(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr);
  EXPECT_EQ(fake::CallsStartingWith("StartProcess").size(), 1u);
}

TEST(GridControl, AFileThatCannotBeWrittenEndsTheProgramAfterTheMessage) {
  struct Row {
    const char* name;
    void (*arrange)();
    bool partialFileStays;
  } rows[] = {
      {"full disk", [] { fake::TheWorld().diskFull = true; }, true},
      {"disk with 10 bytes free", [] { fake::TheWorld().drives['C'].freeBytes = 10; }, true},
      {"read-only file in the way",
       [] { fake::AddFile("C:\\Setup\\FlexCell.ocx", "old", 0x21); }, false},
      {"installer's folder gone", [] { fake::TheWorld().nodes.erase("C:\\Setup\\CorvaneSetup.exe");
                                       fake::TheWorld().nodes.erase("C:\\Setup"); }, false},
  };
  for (const Row& row : rows) {
    StartFrom("C:\\Setup\\CorvaneSetup.exe");
    row.arrange();
    int exitCode = -1;
    try {
      RegisterGridControl();
      ADD_FAILURE() << row.name << ": RegisterGridControl returned";
    } catch (const fake::ProcessEnded& ended) {
      exitCode = ended.exitCode;
    }
    EXPECT_EQ(exitCode, 0) << row.name;
    ASSERT_EQ(fake::TheWorld().messageBoxes.size(), 1u) << row.name;
    EXPECT_EQ(fake::TheWorld().messageBoxes[0].text, "写出文件错误！");
    EXPECT_EQ(fake::TheWorld().messageBoxes[0].caption, "初始化");
    EXPECT_EQ(fake::TheWorld().messageBoxes[0].style, 0x10u | 0x2000u);  // error icon, task-modal
    EXPECT_TRUE(fake::CallsStartingWith("CopyFile").empty()) << row.name;
    EXPECT_TRUE(fake::TheWorld().processes.empty()) << row.name;
    EXPECT_EQ(fake::Find(kSystemCopy), nullptr) << row.name;
    if (row.partialFileStays) {
      ASSERT_NE(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr) << row.name;
      EXPECT_LT(fake::Find("C:\\Setup\\FlexCell.ocx")->data.size(), GridPayload().size());
    }
  }
}

TEST(GridControl, WithoutASystemFolderNothingIsCopiedOrStarted) {
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  fake::TheWorld().specialFolders.erase(37);
  RegisterGridControl();
  EXPECT_TRUE(fake::CallsStartingWith("CopyFile").empty());
  EXPECT_TRUE(fake::TheWorld().processes.empty());
  EXPECT_EQ(fake::Find("C:\\Setup\\FlexCell.ocx"), nullptr);
}

TEST(GridControl, ARefusedRemoteContextIsTriedOnceMoreWithoutIt) {
  struct Row {
    const char* name;
    fake::ComClass cls;
    std::vector<std::string> creations;
    bool registers;
  } rows[] = {
      {"registered", {true, false, true},
       {"CreateComObject context=23", "CreateComObject context=7"}, false},
      {"not registered", {false, false, true},
       {"CreateComObject context=23", "CreateComObject context=7"}, true},
      {"not registered, remote accepted", {false, false, false}, {"CreateComObject context=23"},
       true},
  };
  for (const Row& row : rows) {
    StartFrom("C:\\Setup\\CorvaneSetup.exe");
    fake::TheWorld().comClasses[kClass] = row.cls;
    RegisterGridControl();
    EXPECT_EQ(fake::CallsStartingWith("CreateComObject"), row.creations) << row.name;
    EXPECT_EQ(fake::TheWorld().processes.size(), row.registers ? 1u : 0u) << row.name;
    EXPECT_EQ(fake::TheWorld().liveComObjects, 0) << row.name;
  }
}

TEST(GridControl, AnObjectThatWillNotRunIsReleasedAndTheControlRegistered) {
  StartFrom("C:\\Setup\\CorvaneSetup.exe");
  fake::ComClass cls;
  cls.runFails = true;
  fake::TheWorld().comClasses[kClass] = cls;
  RegisterGridControl();
  EXPECT_EQ(fake::CallsStartingWith("ReleaseComObject").size(), 1u);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
  EXPECT_EQ(fake::CallsStartingWith("StartProcess").size(), 1u);
}

TEST(TryCreateComObject, KeepsOneObjectInTheHolderAndLeavesItOnFailure) {
  fake::Reset();
  fake::TheWorld().comClasses[kClass] = fake::ComClass();
  fake::TheWorld().comClasses["FlexCell.Grid"] = fake::ComClass();
  fake::ComClass broken;
  broken.runFails = true;
  fake::TheWorld().comClasses["Broken.Grid"] = broken;
  platform::ComObject holder = nullptr;

  EXPECT_TRUE(TryCreateComObject(kClass, &holder));
  platform::ComObject first = holder;
  EXPECT_NE(first, nullptr);
  EXPECT_TRUE(TryCreateComObject("FlexCell.Grid", &holder));  // a ProgID
  EXPECT_NE(holder, first);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 1);  // the first one was released

  platform::ComObject kept = holder;
  EXPECT_FALSE(TryCreateComObject("No.Such.ProgId", &holder));
  EXPECT_FALSE(TryCreateComObject("{00000000-0000-0000-0000-000000000001}", &holder));
  EXPECT_FALSE(TryCreateComObject("Broken.Grid", &holder));
  EXPECT_EQ(holder, kept);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 1);
  // A text that names no class goes no further than the conversion.
  EXPECT_EQ(fake::CallsStartingWith("CreateComObject").size(), 4u);
  platform::ReleaseComObject(holder);
  EXPECT_EQ(fake::TheWorld().liveComObjects, 0);
}

}  // namespace
