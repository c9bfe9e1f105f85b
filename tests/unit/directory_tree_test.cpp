// EnsureDirectoryTree: which prefixes are probed and which are created.
#include "location/directory_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"

namespace {

// Collects the fake's recorded calls that matter here, in order: each attribute query becomes
// "probe <path>" and each directory creation becomes "create <path>". The prefix is cut at 14
// characters, which is the length of both "GetAttributes " and "MakeDirectory ", so one substr
// serves both.
std::vector<std::string> TreeCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : fake::TheWorld().calls) {
    if (call.rfind("GetAttributes ", 0) == 0) calls.push_back("probe " + call.substr(14));
    if (call.rfind("MakeDirectory ", 0) == 0) calls.push_back("create " + call.substr(14));
  }
  return calls;
}

// True only if the fake holds a node at the path and that node is a directory, so a missing path
// and a file both give false.
bool IsFolder(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node && node->directory;
}

// Each case lists the exact probe and create sequence. Each prefix up to a separator is probed,
// from the top down, and only a prefix whose probe fails is created. A bare drive such as "C:" is
// never created. A double separator probes the empty level "C:\\". A rooted or network path begins
// with the empty prefix. An empty path makes no calls at all.
TEST(DirectoryTree, ProbesEachLevelAndCreatesTheMissingOnesFromTheTop) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> calls;
  } cases[] = {
      {"all levels exist", "C:\\Program Files\\",
       {"probe C:", "probe C:\\Program Files"}},
      {"three missing levels", "C:\\Program Files\\Corvane软件\\数据\\备份\\",
       {"probe C:", "probe C:\\Program Files", "probe C:\\Program Files\\Corvane软件",
        "create C:\\Program Files\\Corvane软件", "probe C:\\Program Files\\Corvane软件\\数据",
        "create C:\\Program Files\\Corvane软件\\数据",
        "probe C:\\Program Files\\Corvane软件\\数据\\备份",
        "create C:\\Program Files\\Corvane软件\\数据\\备份"}},
      {"no trailing separator", "C:\\Program Files\\Corvane软件",
       {"probe C:", "probe C:\\Program Files", "probe C:\\Program Files\\Corvane软件",
        "create C:\\Program Files\\Corvane软件"}},
      {"drive root with a second separator", "C:\\\\", {"probe C:", "probe C:\\"}},
      {"relative path", "Corvane软件\\", {"probe Corvane软件", "create Corvane软件"}},
      {"rooted path", "\\Apps\\x\\",
       {"probe ", "create ", "probe \\Apps", "create \\Apps", "probe \\Apps\\x",
        "create \\Apps\\x"}},
      {"network path", "\\\\server\\share\\dir\\",
       {"probe ", "create ", "probe \\", "probe \\\\server", "create \\\\server",
        "probe \\\\server\\share", "probe \\\\server\\share\\dir",
        "create \\\\server\\share\\dir"}},
      {"GBK trail byte 0x5C", "C:\\誠信\\誠\\",
       {"probe C:", "probe C:\\誠信", "create C:\\誠信", "probe C:\\誠信\\誠",
        "create C:\\誠信\\誠"}},
      {"empty path", "", {}},
  };
  for (const Case& c : cases) {
    fake::Reset();
    // Makes the share exist, so the network case probes "\\\\server\\share" without creating it.
    // The unreachable "\\\\server" level is still attempted.
    fake::AddDirectory("\\\\server\\share\\");
    EnsureDirectoryTree(c.path.c_str());
    EXPECT_EQ(TreeCalls(), c.calls) << c.name;
  }
}

// Relative paths resolve against the fake's current directory, C:\Setup. Rooted paths resolve
// against drive C.
TEST(DirectoryTree, CreatesRealFoldersAtTheResolvedPlaces) {
  fake::Reset();
  EnsureDirectoryTree("Corvane软件\\数据\\");
  EXPECT_TRUE(IsFolder("C:\\Setup\\Corvane软件\\数据"));
  EnsureDirectoryTree("\\Apps\\x\\");
  EXPECT_TRUE(IsFolder("C:\\Apps\\x"));
  EnsureDirectoryTree("C:\\誠信\\誠\\");
  EXPECT_TRUE(IsFolder("C:\\誠信\\誠"));
  EXPECT_EQ(fake::Find("C:\\誠信\\誠")->attributes, 0x10u);
}

// The existing file "C:\\data" passes its probe, so it is not created, and its content stays. The
// levels below are still probed and attempted, but none can appear under a file.
TEST(DirectoryTree, AFileInTheWayStopsTheLevelsBelowIt) {
  fake::Reset();
  fake::AddFile("C:\\data", "not a folder");
  EnsureDirectoryTree("C:\\data\\a\\b\\");
  EXPECT_FALSE(IsFolder("C:\\data"));
  EXPECT_EQ(fake::Find("C:\\data")->data, "not a folder");
  EXPECT_EQ(fake::Find("C:\\data\\a"), nullptr);
  EXPECT_EQ(TreeCalls(), (std::vector<std::string>{"probe C:", "probe C:\\data", "probe C:\\data\\a",
                                                   "create C:\\data\\a", "probe C:\\data\\a\\b",
                                                   "create C:\\data\\a\\b"}));
}

// The fake has no drive Q, so no level below it can be made.
TEST(DirectoryTree, AMissingDriveCreatesNothing) {
  fake::Reset();
  EnsureDirectoryTree("Q:\\Corvane软件\\");
  EXPECT_EQ(fake::Find("Q:\\Corvane软件"), nullptr);
}

}  // namespace
