// RemoveFolderTree on the fake disk: nested content goes depth first, paths
// that must never be deleted are refused, links are removed and not followed;
// and the fake's folder listing that it walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "location/directory_tree.h"
#include "platform/fake/fake.h"
#include "platform/files.h"

namespace {

// The start-menu programs folder that holds the server's folder; the first test checks that it
// survives the removal of its child.
const std::string kPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kFolder = kPrograms + "\\Firebird 2.1 (Win32)";

// Every path the fake disk holds, in the order the world's node container gives them. Comparing
// two such lists taken before and after a call shows whether anything was added or removed.
std::vector<std::string> DiskKeys() {
  std::vector<std::string> keys;
  for (const auto& node : fake::TheWorld().nodes) keys.push_back(node.first);
  return keys;
}

// The removals made, in order: "file P" and "folder P".
std::vector<std::string> Removals() {
  // Removals keep their recorded order, so a test can check which came first.
  std::vector<std::string> out;
  for (const std::string& call : fake::TheWorld().calls) {
    // The prefix test rfind(x, 0) == 0 matches only at the start of the call text. The number 11
    // is the length of "RemoveFile " and 21 is the length of "RemoveEmptyDirectory ", so the
    // substring is exactly the path.
    if (call.rfind("RemoveFile ", 0) == 0) out.push_back("file " + call.substr(11));
    if (call.rfind("RemoveEmptyDirectory ", 0) == 0) out.push_back("folder " + call.substr(21));
  }
  return out;
}

// The server's start-menu folder with files, nested folders and a GBK name
// whose second byte is "\", beside a folder whose name only begins the same.
void AddServerFolder() {
  fake::AddFile(kFolder + "\\Firebird Server Manager.lnk", "link");
  fake::AddFile(kFolder + "\\Documentation\\Firebird 2.1 Documentation.lnk", "link");
  fake::AddFile(kFolder + "\\Documentation\\deep\\notes.txt", "text");
  fake::AddDirectory(kFolder + "\\Documentation\\empty");
  fake::AddFile(kFolder + "\\誠信\\readme.txt", "text");
  // This sibling's name starts with the same characters as kFolder but has no separator after
  // them, so a prefix match that ignores the separator would wrongly delete it.
  fake::AddFile(kFolder + " old\\keep.lnk", "link");
}

TEST(RemoveFolderTree, DeletesNestedContentDepthFirstThenTheFolder) {
  fake::Reset();
  AddServerFolder();
  // Returns true because every entry under the folder could be removed.
  EXPECT_TRUE(RemoveFolderTree(kFolder.c_str()));
  std::vector<std::string> expected = {
      "file " + kFolder + "\\Documentation\\deep\\notes.txt",
      "folder " + kFolder + "\\Documentation\\deep",
      "folder " + kFolder + "\\Documentation\\empty",
      "file " + kFolder + "\\Documentation\\Firebird 2.1 Documentation.lnk",
      "folder " + kFolder + "\\Documentation",
      "file " + kFolder + "\\Firebird Server Manager.lnk",
      "file " + kFolder + "\\誠信\\readme.txt",
      "folder " + kFolder + "\\誠信",
      "folder " + kFolder,
  };
  std::vector<std::string> removals = Removals();
  // The count and the membership of each removal are checked here; their order is checked below.
  EXPECT_EQ(removals.size(), expected.size());
  for (const std::string& r : expected) {
    EXPECT_NE(std::find(removals.begin(), removals.end(), r), removals.end()) << r;
  }
  // Whatever the listing's order, nothing inside a folder is touched after it.
  for (size_t i = 0; i < removals.size(); ++i) {
    if (removals[i].rfind("folder ", 0) != 0) continue;
    // The trailing separator keeps the sibling "kFolder old" from counting as inside kFolder.
    std::string inside = removals[i].substr(7) + "\\";
    for (size_t j = i + 1; j < removals.size(); ++j) {
      // The first space ends the "file" or "folder" word, so the rest is the full path, even when
      // the path itself holds blanks.
      std::string path = removals[j].substr(removals[j].find(' ') + 1);
      EXPECT_NE(path.rfind(inside, 0), 0u) << removals[j] << " after " << removals[i];
    }
  }
  // No disk entry below the removed folder may remain.
  for (const std::string& key : DiskKeys()) {
    EXPECT_NE(key.rfind(kFolder + "\\", 0), 0u) << key << " survived";
  }
  EXPECT_EQ(fake::Find(kFolder), nullptr);
  // The folder with the look-alike name and the parent folder are both untouched.
  EXPECT_NE(fake::Find(kFolder + " old\\keep.lnk"), nullptr);
  EXPECT_NE(fake::Find(kPrograms), nullptr);
}

TEST(RemoveFolderTree, SkipsLeadingBlanksAndTakesATrailingSeparator) {
  // Three spellings of the same folder: leading blanks, a trailing separator, and both together.
  // Each must remove exactly kFolder.
  for (std::string path : {"   " + kFolder, kFolder + "\\", "  " + kFolder + "\\"}) {
    fake::Reset();
    AddServerFolder();
    EXPECT_TRUE(RemoveFolderTree(path.c_str())) << path;
    EXPECT_EQ(fake::Find(kFolder), nullptr) << path;
    EXPECT_NE(fake::Find(kFolder + " old\\keep.lnk"), nullptr) << path;
  }
}

TEST(RemoveFolderTree, RefusesRootsRelativePathsAndDotLevels) {
  // Empty and blank input, drive roots in several spellings, drive-relative and bare relative
  // paths, rooted paths without a drive, share roots, and paths with dot or blank components must
  // all be refused.
  const char* refused[] = {
      "",        "   ",          "C:",        "C:\\",      "c:/",        "C:\\\\",
      "  C:\\",  "C:relative",   "relative",  "\\",        "\\Setup",    "\\\\",
      "\\\\server\\share",       "\\\\server\\share\\",    "C:\\x\\..",  "C:\\x\\.",
      "C:\\..\\Setup",           "C:\\x\\...",             "C:\\x\\ ",   "C:\\x\\. .\\y",
  };
  for (const char* path : refused) {
    fake::Reset();
    // Content wherever such a path could lead.
    fake::AddFile("C:\\x\\file.txt", "x");
    fake::AddFile("C:\\Setup\\relative\\file.txt", "x");
    fake::AddFile("C:\\relative\\file.txt", "x");
    fake::AddFile("\\\\server\\share\\file.txt", "x");
    std::vector<std::string> before = DiskKeys();
    EXPECT_FALSE(RemoveFolderTree(path)) << "[" << path << "]";
    // A refusal leaves the disk unchanged.
    EXPECT_EQ(DiskKeys(), before) << "[" << path << "]";
    EXPECT_TRUE(Removals().empty()) << "[" << path << "]";
    // A refusal also comes before any listing is made.
    EXPECT_TRUE(fake::CallsStartingWith("ListFolder").empty()) << "[" << path << "]";
  }
}

TEST(RemoveFolderTree, AcceptsAFolderOnAShare) {
  fake::Reset();
  fake::AddFile("\\\\server\\share\\old\\a.txt", "x");
  // A folder below a share root is accepted, unlike the bare share root refused above.
  EXPECT_TRUE(RemoveFolderTree("\\\\server\\share\\old"));
  EXPECT_EQ(fake::Find("\\\\server\\share\\old"), nullptr);
  EXPECT_NE(fake::Find("\\\\server\\share\\"), nullptr);
}

TEST(RemoveFolderTree, AMissingFolderOrAFileIsLeftAlone) {
  fake::Reset();
  std::vector<std::string> before = DiskKeys();
  // A folder that does not exist gives false and changes nothing.
  EXPECT_FALSE(RemoveFolderTree(kFolder.c_str()));
  EXPECT_EQ(DiskKeys(), before);
  EXPECT_TRUE(Removals().empty());

  fake::AddFile(kFolder, "a file, not a folder");
  // A file at the path is not a folder. The call gives false, and the file keeps both its place
  // and its contents.
  EXPECT_FALSE(RemoveFolderTree(kFolder.c_str()));
  ASSERT_NE(fake::Find(kFolder), nullptr);
  EXPECT_EQ(fake::Find(kFolder)->data, "a file, not a folder");
  EXPECT_TRUE(Removals().empty());
}

TEST(RemoveFolderTree, RemovesLinksWithoutFollowingThem) {
  // A link inside: removed as it is, what it leads to is not listed or deleted.
  fake::Reset();
  AddServerFolder();
  fake::AddFile(kFolder + "\\linked\\system file.dll", "keep");
  // Bit 0x10 is the directory bit that CollectAndDelete also tests; adding 0x400 turns this entry
  // into the link the comment above describes.
  fake::Find(kFolder + "\\linked")->attributes = 0x10 | 0x400;
  // The result is not checked here; only what was removed and what was listed matters.
  RemoveFolderTree(kFolder.c_str());
  EXPECT_NE(fake::Find(kFolder + "\\linked\\system file.dll"), nullptr);
  std::vector<std::string> removals = Removals();
  EXPECT_NE(std::find(removals.begin(), removals.end(), "folder " + kFolder + "\\linked"),
            removals.end());
  // The link was never listed, so nothing behind it was walked.
  EXPECT_TRUE(fake::CallsStartingWith("ListFolder " + kFolder + "\\linked").empty());
  EXPECT_EQ(fake::Find(kFolder + "\\Documentation"), nullptr);

  // The folder itself a link: only the link goes.
  fake::Reset();
  fake::AddFile(kFolder + "\\system file.dll", "keep");
  fake::Find(kFolder)->attributes = 0x10 | 0x400;
  RemoveFolderTree(kFolder.c_str());
  EXPECT_NE(fake::Find(kFolder + "\\system file.dll"), nullptr);
  EXPECT_TRUE(fake::CallsStartingWith("ListFolder").empty());
  // The only removal is the folder name itself, as a folder, and nothing is listed.
  EXPECT_EQ(Removals(), std::vector<std::string>{"folder " + kFolder});
}

TEST(RemoveFolderTree, AnUndeletableFileKeepsItsFoldersAndTheRestGoes) {
  fake::Reset();
  AddServerFolder();
  fake::Find(kFolder + "\\Documentation\\deep\\notes.txt")->heldByOtherProcess = true;
  // One file that cannot be deleted makes the whole call report false.
  EXPECT_FALSE(RemoveFolderTree(kFolder.c_str()));
  // The held file stays, and with it the folders Documentation\deep, Documentation and kFolder,
  // since none of them can be emptied.
  EXPECT_NE(fake::Find(kFolder + "\\Documentation\\deep\\notes.txt"), nullptr);
  // Entries unrelated to the held file are still removed.
  EXPECT_EQ(fake::Find(kFolder + "\\Firebird Server Manager.lnk"), nullptr);
  EXPECT_EQ(fake::Find(kFolder + "\\誠信"), nullptr);
  EXPECT_EQ(fake::Find(kFolder + "\\Documentation\\empty"), nullptr);
}

// --- The fake's folder listing -------------------------------------------------

std::vector<std::pair<std::string, uint32_t>> listed;

// Records each entry's name and attributes; the context pointer is ignored.
void Collect(const char* name, uint32_t attributes, void*) {
  listed.emplace_back(name, attributes);
}

// The context is the listed folder's path as a std::string. Each entry is deleted while the
// listing is still running: directories through RemoveEmptyDirectory, everything else through
// RemoveFile.
void CollectAndDelete(const char* name, uint32_t attributes, void* folder) {
  listed.emplace_back(name, attributes);
  std::string path = *static_cast<std::string*>(folder) + "\\" + name;
  if (attributes & 0x10) {
    platform::RemoveEmptyDirectory(path.c_str());
  } else {
    platform::RemoveFile(path.c_str());
  }
}

TEST(FakeListFolder, NamesEachDirectEntryOnceWithItsAttributes) {
  fake::Reset();
  // The attributes 0x21 are given explicitly, and the listing must report them back unchanged.
  fake::AddFile("C:\\d\\b.txt", "x", 0x21);
  fake::AddFile("C:\\d\\sub\\inner.txt", "x");
  fake::AddFile("C:\\d\\誠\\x", "x");
  fake::AddFile("C:\\dd\\other.txt", "x");
  using Entries = std::vector<std::pair<std::string, uint32_t>>;
  // Only direct children are listed, and subfolders come back with 0x10. EXPECT_EQ on the vector
  // also fixes this exact order. The entries of C:\dd are absent even though that name begins with
  // "C:\d".
  Entries expected = {{"b.txt", 0x21}, {"sub", 0x10}, {"誠", 0x10}};
  // A trailing separator, a different letter case, and a ".." step through a sibling folder all
  // name the same folder.
  for (const char* folder : {"C:\\d", "C:\\d\\", "c:\\D", "C:\\dd\\..\\d"}) {
    listed.clear();
    EXPECT_TRUE(platform::ListFolder(folder, Collect, nullptr)) << folder;
    EXPECT_EQ(listed, expected) << folder;
  }
  listed.clear();
  // A drive root can be listed, and its child "d" shows up as a folder.
  EXPECT_TRUE(platform::ListFolder("C:\\", Collect, nullptr));
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::make_pair(std::string("d"), 0x10u)),
            listed.end());
  // An empty path, a missing folder and a file all give false without calling the visitor.
  for (const char* folder : {"", "C:\\missing", "C:\\d\\b.txt"}) {
    listed.clear();
    EXPECT_FALSE(platform::ListFolder(folder, Collect, nullptr)) << folder;
    EXPECT_TRUE(listed.empty()) << folder;
  }
}

TEST(FakeListFolder, TheVisitorMayDeleteWhatItIsGiven) {
  fake::Reset();
  for (const char* name : {"a", "b", "c", "d"}) fake::AddFile(std::string("C:\\d\\") + name, "x");
  fake::AddDirectory("C:\\d\\e");
  std::string folder = "C:\\d";
  listed.clear();
  EXPECT_TRUE(platform::ListFolder(folder.c_str(), CollectAndDelete, &folder));
  // All five entries are reported even though each is deleted during the walk, so deleting does
  // not make the walk skip entries.
  EXPECT_EQ(listed.size(), 5u);
  // The folder is empty afterwards, so removing it succeeds.
  EXPECT_TRUE(platform::RemoveEmptyDirectory("C:\\d"));
}

}  // namespace
