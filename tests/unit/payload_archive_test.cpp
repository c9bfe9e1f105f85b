// ExtractArchive on the in-memory disk with small archives made for each case.
#include "payload/archive.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "payload/payload_store.h"
#include "platform/fake/fake.h"
#include "platform/files.h"
#include "tests/unit/payload_zip_writer.h"

namespace {

const char* const kZip = "C:\\Setup\\zwj.zip";
const char* const kTarget = "C:\\inst\\";

// Deterministic bytes that deflate somewhat, like program files.
std::string Sample(size_t size, unsigned seed) {
  std::string out;
  out.reserve(size);
  unsigned state = seed * 2654435761u + 1;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>((state >> 16) & 0xFF);
    out += (state >> 28) < 10 ? static_cast<char>('a' + (state >> 24) % 8) : c;
  }
  return out;
}

// Writes the archive to kZip and extracts it into target.
int Extract(const std::vector<ZipEntry>& entries, const char* target = kTarget,
            ExtractFailure* failure = nullptr) {
  fake::AddFile(kZip, WriteZip(entries));
  return ExtractArchive(kZip, target, failure);
}

// The content of the file at path, or "<none>" when there is no file.
std::string Content(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node && !node->directory ? node->data : "<none>";
}

bool IsFolder(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node && node->directory;
}

// Every file and folder of the disk with what a test can observe of it.
std::map<std::string, std::string> Snapshot() {
  std::map<std::string, std::string> out;
  for (const auto& entry : fake::TheWorld().nodes) {
    const fake::Node& n = entry.second;
    out[entry.first] = (n.directory ? "dir " : "file ") + std::to_string(n.attributes) + " " + n.data;
  }
  return out;
}

// The calls that change the disk, in order.
std::vector<std::string> Changes() {
  std::vector<std::string> out;
  for (const std::string& call : fake::TheWorld().calls) {
    for (const char* op : {"MakeDirectory ", "SetAttributes ", "CreateNewFile ", "RemoveFile "}) {
      if (call.rfind(op, 0) == 0) out.push_back(call);
    }
  }
  return out;
}

// The sizes of the writes to the file at key.
std::vector<std::string> WriteSizes(const std::string& key) {
  std::vector<std::string> sizes;
  for (const std::string& call : fake::CallsStartingWith("WriteToFile " + key + " ")) {
    sizes.push_back(call.substr(call.rfind(' ') + 1));
  }
  return sizes;
}

bool NoHandleOpen() {
  for (const auto& entry : fake::TheWorld().nodes) {
    if (entry.second.writer || entry.second.readers) return false;
  }
  return true;
}

class Archive : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { EXPECT_TRUE(NoHandleOpen()); }
};

// The shape of the application archive: a top folder entry first, deflated
// files, one stored file, an empty sub-folder, GBK names without a UTF-8 flag.
std::vector<ZipEntry> AppShapedArchive() {
  return {
      ZipDirectory("Corvane房产中介系统/"),
      ZipDirectory("Corvane房产中介系统/数据/"),
      ZipDirectory("Corvane房产中介系统/备份/"),
      ZipFile("Corvane房产中介系统/数据/房产.fdb", Sample(50000, 1)),
      ZipFile("Corvane房产中介系统/Corvane房产中介系统.exe", Sample(70000, 2)),
      ZipFile("Corvane房产中介系统/设置.ini", "[设置]\r\n路径=数据\r\n"),
      ZipFile("Corvane房产中介系统/说明.txt", "说明：先安装，后运行。\r\n"),
      ZipFile("Corvane房产中介系统/版本.dat", std::string("\x01\x02\x00\x03", 4), 0),
  };
}

TEST_F(Archive, MissingArgumentsOrArchiveGiveMinusOneAndCreateNothing) {
  fake::AddFile(kZip, WriteZip(AppShapedArchive()));
  struct Case {
    const char* name;
    const char* zip;
    const char* target;
  } cases[] = {
      {"no archive argument", nullptr, "C:\\new\\"},
      {"no target argument", kZip, nullptr},
      {"empty target", kZip, ""},
      {"empty archive path", "", "C:\\new\\"},
      {"no file at the path", "C:\\Setup\\missing.zip", "C:\\new\\"},
      {"a folder at the path", "C:\\Setup", "C:\\new\\"},
  };
  for (const Case& c : cases) {
    auto before = Snapshot();
    fake::TheWorld().calls.clear();
    EXPECT_EQ(ExtractArchive(c.zip, c.target), -1) << c.name;
    EXPECT_EQ(Snapshot(), before) << c.name;
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(Archive, ExtractsEveryEntryOfAnAppShapedArchive) {
  std::vector<ZipEntry> entries = AppShapedArchive();
  ASSERT_EQ(Extract(entries), 1);
  for (const ZipEntry& e : entries) {
    std::string path = "C:\\inst\\" + e.name;
    for (char& c : path) c = c == '/' ? '\\' : c;  // the names hold no 0x2F trail byte
    if (e.attributes & 0x10) {
      EXPECT_TRUE(IsFolder(path)) << path;
    } else {
      EXPECT_EQ(Content(path), e.data) << path;
      // Normal attributes although the entry records the archive attribute.
      EXPECT_EQ(fake::Find(path)->attributes, platform::kAttributeNormal) << path;
    }
  }
  EXPECT_EQ(Content(kZip), WriteZip(entries));  // the archive itself is untouched
}

// What is at a file's path before decides what happens to it: a fresh file
// is created new, written and closed; a file of an earlier installation is
// deleted first (a read-only, hidden or system one after its attributes were
// made normal), so that the new one is never opened over it; a link at the
// name is refused and left alone. Every extracted file ends with normal
// attributes.
TEST_F(Archive, WritesAFileNewWithAttributeCallsOnlyWhereTheyAreNeeded) {
  const std::vector<std::string> tail = {"CreateNewFile", "WriteToFile 5", "CloseFile", "SetAttributes"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* name;
    uint32_t before;  // attributes of a file there before, or kInvalidAttributes
    std::vector<std::string> calls;
    int result;
  } cases[] = {
      {"no file", platform::kInvalidAttributes, with({"GetAttributes"}), 1},
      {"a writable file", platform::kAttributeArchive, with({"GetAttributes", "RemoveFile"}), 1},
      {"a read-only file", platform::kAttributeReadOnly | platform::kAttributeArchive,
       with({"GetAttributes", "SetAttributes", "RemoveFile"}), 1},
      {"a hidden file", platform::kAttributeHidden,
       with({"GetAttributes", "SetAttributes", "RemoveFile"}), 1},
      {"a system file", platform::kAttributeSystem,
       with({"GetAttributes", "SetAttributes", "RemoveFile"}), 1},
      {"a link", platform::kAttributeReparsePoint | platform::kAttributeArchive, {"GetAttributes"}, 0},
  };
  for (const Case& c : cases) {
    fake::Reset();
    if (c.before != platform::kInvalidAttributes) fake::AddFile("C:\\inst\\a.txt", "older", c.before);
    ASSERT_EQ(Extract({ZipFile("a.txt", "hello")}), c.result) << c.name;
    std::vector<std::string> calls;
    for (const std::string& call : fake::TheWorld().calls) {
      size_t path = call.find(" C:\\inst\\a.txt");
      if (path == std::string::npos) continue;
      std::string rest = call.substr(path + strlen(" C:\\inst\\a.txt"));
      calls.push_back(call.substr(0, path) + rest);
    }
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(Content("C:\\inst\\a.txt"), c.result ? "hello" : "older") << c.name;
    if (c.result) {
      EXPECT_EQ(fake::Find("C:\\inst\\a.txt")->attributes, platform::kAttributeNormal) << c.name;
    }
  }
}

TEST_F(Archive, StreamsMembersInPiecesOf16384Bytes) {
  std::string big = Sample(40000, 3);
  ASSERT_EQ(Extract({ZipFile("deflated.bin", big), ZipFile("stored.bin", big, 0)}), 1);
  const std::vector<std::string> pieces = {"16384", "16384", "7232"};
  EXPECT_EQ(WriteSizes("C:\\inst\\deflated.bin"), pieces);
  EXPECT_EQ(WriteSizes("C:\\inst\\stored.bin"), pieces);
  EXPECT_EQ(Content("C:\\inst\\deflated.bin"), big);
  EXPECT_EQ(Content("C:\\inst\\stored.bin"), big);
}

// The archive is read through two windows of 32 KB, and minizip reads member
// data in pieces of 16 KB: members of sizes around those limits, at offsets
// shifted by a leading file, and a central directory larger than both
// windows (many entries with long names) all come out byte for byte.
TEST_F(Archive, ExtractsEveryMemberWhereverTheArchiveReadsSplit) {
  const size_t sizes[] = {0, 1, 16383, 16384, 32767, 32768, 32769, 65537, 100000};
  for (size_t shift : {size_t{0}, size_t{1}, size_t{4093}, size_t{32700}}) {
    fake::Reset();
    std::vector<ZipEntry> entries = {ZipFile("lead.bin", Sample(shift, 7), 0)};
    for (size_t size : sizes) {
      for (int method : {0, 8}) {
        entries.push_back(ZipFile("m" + std::to_string(method) + "-" + std::to_string(size), Sample(size, 8), method));
      }
    }
    for (int i = 0; i < 600; ++i) {
      entries.push_back(ZipFile("many/" + std::string(100, 'n') + std::to_string(i), std::to_string(i)));
    }
    std::string archive = WriteZip(entries);
    size_t end = archive.size() - 22;  // the end record; the central directory's size at 12
    ASSERT_GT(static_cast<unsigned char>(archive[end + 12]) | static_cast<unsigned char>(archive[end + 13]) << 8 |
                  static_cast<unsigned char>(archive[end + 14]) << 16,
              2 * 32768);
    ASSERT_EQ(Extract(entries), 1) << shift;
    for (const ZipEntry& e : entries) {
      std::string path = "C:\\inst\\" + e.name;
      for (char& c : path) c = c == '/' ? '\\' : c;
      EXPECT_EQ(Content(path), e.data) << shift << " " << e.name;
    }
  }
}

// The entries written by minizip's own writer, which records what other ZIP
// tools do and our writer does not: extra fields in the local and central
// headers (an extended time stamp), a comment on every entry and one on the
// archive. Empty when the archive could not be written.
std::string ZipWithExtraFields(const std::vector<ZipEntry>& entries) {
  char path[] = "/tmp/corvane-archive-test-XXXXXX";
  int descriptor = mkstemp(path);
  if (descriptor < 0) return "";
  close(descriptor);
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  bool ok = zip != nullptr;
  // A time stamp block (0x5455, 5 bytes: flags, modified); the central
  // header adds a block of 4 bytes (0x000A), so that the two lengths differ
  // and only the local one gives the start of the data.
  const char localExtra[] = "UT\x05\x00\x01\x00\x00\x00\x00";
  const char centralExtra[] = "UT\x05\x00\x01\x00\x00\x00\x00\x0a\x00\x04\x00\x00\x00\x00\x00";
  for (const ZipEntry& e : entries) {
    zip_fileinfo info = {};
    info.external_fa = e.attributes;
    std::string comment = "comment of " + e.name;
    ok = ok &&
         zipOpenNewFileInZip64(zip, e.name.c_str(), &info, localExtra, sizeof(localExtra) - 1, centralExtra,
                               sizeof(centralExtra) - 1, comment.c_str(), e.method, e.method ? 6 : 0, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  ok = zip && zipClose(zip, "the archive's comment") == ZIP_OK && ok;
  std::string archive;
  FILE* in = fopen(path, "rb");
  for (int c; ok && in && (c = fgetc(in)) != EOF;) archive += static_cast<char>(c);
  if (in) fclose(in);
  unlink(path);
  return ok ? archive : "";
}

TEST_F(Archive, ReadsExtraFieldsAndCommentsAsOtherToolsWriteThem) {
  std::vector<ZipEntry> entries = {ZipDirectory("app/"), ZipFile("app/a.txt", Sample(50000, 9)),
                                   ZipFile("app/b.bin", Sample(40000, 10), 0), ZipDirectory("app/空/"),
                                   ZipFile("app/说明.txt", "说明")};
  std::string archive = ZipWithExtraFields(entries);
  ASSERT_NE(archive, "");
  ASSERT_NE(archive.find("comment of app/a.txt"), std::string::npos);
  fake::AddFile(kZip, archive);
  ASSERT_EQ(ExtractArchive(kZip, kTarget), 1);
  for (const ZipEntry& e : entries) {
    std::string path = "C:\\inst\\" + e.name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    if (e.attributes & 0x10) {
      EXPECT_TRUE(IsFolder(path)) << path;
    } else {
      EXPECT_EQ(Content(path), e.data) << path;
    }
  }
}

TEST_F(Archive, CreatesAMissingTargetLevelByLevelBeforeLookingAtTheArchive) {
  // "誠" is a double-byte character whose second byte is 0x5C ("\").
  ASSERT_EQ(static_cast<unsigned char>(std::string("誠")[1]), 0x5C);
  struct Case {
    const char* name;
    std::string archive;
    int result;
  } cases[] = {
      {"a ZIP archive", WriteZip({ZipFile("a.txt", "a")}), 1},
      {"not a ZIP archive", std::string(100, 'x'), 0},
  };
  for (const Case& c : cases) {
    fake::Reset();
    fake::AddFile(kZip, c.archive);
    EXPECT_EQ(ExtractArchive(kZip, "C:\\新\\誠\\誠信"), c.result) << c.name;
    EXPECT_EQ(fake::CallsStartingWith("MakeDirectory"),
              (std::vector<std::string>{"MakeDirectory C:\\新", "MakeDirectory C:\\新\\誠",
                                        "MakeDirectory C:\\新\\誠\\誠信"}))
        << c.name;
    EXPECT_TRUE(IsFolder("C:\\新\\誠\\誠信")) << c.name;
  }
  EXPECT_EQ(Content("C:\\新\\誠\\誠信\\a.txt"), "<none>");
}

TEST_F(Archive, TargetsAreTheSameWithOrWithoutATrailingSeparator) {
  std::vector<ZipEntry> entries = {ZipDirectory("d/"), ZipFile("d/f.txt", "f")};
  for (const char* target : {"C:\\inst", "C:\\inst\\"}) {
    fake::Reset();
    ASSERT_EQ(Extract(entries, target), 1) << target;
    EXPECT_TRUE(IsFolder("C:\\inst\\d")) << target;
    EXPECT_EQ(Content("C:\\inst\\d\\f.txt"), "f") << target;
    EXPECT_EQ(fake::CallsStartingWith("CreateNewFile"),
              std::vector<std::string>{"CreateNewFile C:\\inst\\d\\f.txt"})
        << target;
  }
  // A target ending in a double-byte character whose second byte is 0x5C
  // still needs its separator.
  fake::Reset();
  ASSERT_EQ(Extract({ZipFile("f.txt", "f")}, "C:\\誠"), 1);
  EXPECT_EQ(Content("C:\\誠\\f.txt"), "f");
}

TEST_F(Archive, ATargetThatCannotBeCreatedGivesZero) {
  fake::AddFile("C:\\a\\file", "in the way");
  EXPECT_EQ(Extract({ZipFile("x.txt", "x")}, "C:\\a\\file\\deeper\\"), 0);
  EXPECT_EQ(Content("C:\\a\\file"), "in the way");
  EXPECT_EQ(fake::CallsStartingWith("CreateNewFile"), std::vector<std::string>{});
  fake::Reset();
  EXPECT_EQ(Extract({ZipFile("x.txt", "x")}, "Q:\\nowhere\\"), 0);
  EXPECT_EQ(fake::Find("Q:\\nowhere"), nullptr);
}

TEST_F(Archive, CreatesATargetOnAShareBelowTheShare) {
  fake::AddDirectory("\\\\server\\share\\");
  ASSERT_EQ(Extract({ZipFile("x.txt", "x")}, "\\\\server\\share\\apps\\corvane\\"), 1);
  EXPECT_EQ(fake::CallsStartingWith("MakeDirectory"),
            (std::vector<std::string>{"MakeDirectory \\\\server\\share\\apps",
                                      "MakeDirectory \\\\server\\share\\apps\\corvane"}));
  EXPECT_EQ(Content("\\\\server\\share\\apps\\corvane\\x.txt"), "x");
}

TEST_F(Archive, RefusesFilesThatAreNoZipArchiveOrHaveNoReadableDirectory) {
  std::string good = WriteZip({ZipFile("a.txt", "a"), ZipFile("b.txt", "b")});
  std::string damagedSecondHeader = good;
  damagedSecondHeader[damagedSecondHeader.rfind("PK\x01\x02", std::string::npos)] = 'X';
  struct Case {
    const char* name;
    std::string archive;
  } cases[] = {
      {"empty file", ""},
      {"shorter than 32 bytes", good.substr(0, 31)},
      {"no local header first", "MZ" + good},
      {"only an end record", WriteZip({})},
      {"no central directory", good.substr(0, good.find("PK\x01\x02"))},
      {"second central header damaged", damagedSecondHeader},
  };
  for (const Case& c : cases) {
    fake::Reset();
    fake::AddFile(kZip, c.archive);
    EXPECT_EQ(ExtractArchive(kZip, kTarget), 0) << c.name;
    // The target is made first; nothing goes into it, not even the entries
    // before a damaged header, since the walk that counts comes first.
    EXPECT_TRUE(IsFolder("C:\\inst")) << c.name;
    EXPECT_EQ(fake::CallsStartingWith("CreateNewFile"), std::vector<std::string>{}) << c.name;
    EXPECT_TRUE(NoHandleOpen()) << c.name;
  }
}

TEST_F(Archive, AnArchiveOfDirectoriesCreatesExactlyThoseDirectories) {
  auto before = Snapshot();
  ZipEntry unixDirectory = ZipDirectory("unix");
  unixDirectory.attributes = 040755u << 16;  // a Unix mode: bit 30 set, no 0x10
  ZipEntry slashOnly = ZipFile("slash/", "");
  ASSERT_EQ(Extract({ZipDirectory("top/"), ZipDirectory("top/空/"), ZipDirectory("top/誠/"),
                     unixDirectory, slashOnly}),
            1);
  auto after = Snapshot();
  std::vector<std::string> added;
  for (const auto& entry : after) {
    if (!before.count(entry.first)) added.push_back(entry.first + " " + entry.second);
  }
  EXPECT_EQ(added, (std::vector<std::string>{
                       "C:\\Setup\\zwj.zip file 32 " + Content(kZip), "C:\\inst dir 16 ",
                       "C:\\inst\\slash dir 16 ", "C:\\inst\\top dir 16 ",
                       "C:\\inst\\top\\空 dir 16 ", "C:\\inst\\top\\誠 dir 16 ",
                       "C:\\inst\\unix dir 16 "}));
}

TEST_F(Archive, ReplacesAnEarlierInstallationAndLeavesOtherFiles) {
  fake::AddFile("C:\\inst\\app\\ro.txt", "old", platform::kAttributeReadOnly);
  fake::AddFile("C:\\inst\\app\\hidden.txt", "old",
                platform::kAttributeHidden | platform::kAttributeSystem);
  fake::AddFile("C:\\inst\\app\\user.dat", "kept");
  fake::Find("C:\\inst\\app")->attributes = platform::kAttributeDirectory | 0x01;
  ASSERT_EQ(Extract({ZipDirectory("app/"), ZipFile("app/ro.txt", "new ro"),
                     ZipFile("app/hidden.txt", "new hidden")}),
            1);
  EXPECT_EQ(Content("C:\\inst\\app\\ro.txt"), "new ro");
  EXPECT_EQ(Content("C:\\inst\\app\\hidden.txt"), "new hidden");
  EXPECT_EQ(fake::Find("C:\\inst\\app\\ro.txt")->attributes, platform::kAttributeNormal);
  EXPECT_EQ(fake::Find("C:\\inst\\app\\hidden.txt")->attributes, platform::kAttributeNormal);
  EXPECT_EQ(Content("C:\\inst\\app\\user.dat"), "kept");
  // The existing folder is left as it was.
  EXPECT_EQ(fake::Find("C:\\inst\\app")->attributes, platform::kAttributeDirectory | 0x01u);
}

// A folder entry is done only when a folder stands at its path: a file there
// (extracted just before, or left from before) stops extraction like any
// other folder that cannot be made.
TEST_F(Archive, AFolderEntryWhosePathHoldsAFileGivesZero) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* fileBefore;  // a file on disk before extraction, or null
    const char* file;        // the file in the way, afterwards unchanged
    std::string content;
  } cases[] = {
      {"file entry, then a folder entry of the same name",
       {ZipFile("x", "file"), ZipDirectory("x/"), ZipFile("after.txt", "a")}, nullptr, "C:\\inst\\x", "file"},
      {"a file left from before", {ZipDirectory("x/"), ZipFile("after.txt", "a")}, "C:\\inst\\x",
       "C:\\inst\\x", "old"},
      {"a file at an upper level", {ZipFile("x", "file"), ZipDirectory("x/y/"), ZipFile("after.txt", "a")},
       nullptr, "C:\\inst\\x", "file"},
      {"a folder entry without a slash", {ZipFile("x", "file"), ZipDirectory("x"), ZipFile("after.txt", "a")},
       nullptr, "C:\\inst\\x", "file"},
      {"a folder entry with two slashes", {ZipFile("x", "file"), ZipDirectory("x//"), ZipFile("after.txt", "a")},
       nullptr, "C:\\inst\\x", "file"},
  };
  for (const Case& c : cases) {
    fake::Reset();
    if (c.fileBefore) fake::AddFile(c.fileBefore, "old");
    EXPECT_EQ(Extract(c.entries), 0) << c.name;
    EXPECT_EQ(Content(c.file), c.content) << c.name;
    EXPECT_EQ(Content("C:\\inst\\after.txt"), "<none>") << c.name;
  }
}

TEST_F(Archive, CreatesTheFolderOfAFileThatHasNoEntryOfItsOwn) {
  ASSERT_EQ(Extract({ZipFile("a/b/c.txt", "c"), ZipFile("a/d.txt", "d")}), 1);
  EXPECT_EQ(Content("C:\\inst\\a\\b\\c.txt"), "c");
  EXPECT_EQ(Content("C:\\inst\\a\\d.txt"), "d");
}

// An archive of three files where the middle one goes wrong in some way: the
// first stays extracted, the third is never touched.
TEST_F(Archive, TheFirstFailureStopsAndNothingIsRolledBack) {
  const std::string middle = Sample(40000, 4);
  struct Case {
    const char* name;
    ZipEntry entry;
    void (*prepare)();
    std::string left;     // the middle file afterwards
    uint32_t error;       // the Windows error the failure names, 0 for a fault of the archive
    const char* problem;  // a piece of what is wrong with the archive
  };
  auto with = [&](void (*change)(ZipEntry*)) {
    ZipEntry e = ZipFile("b.bin", middle);
    change(&e);
    return e;
  };
  Case cases[] = {
      {"file in use", ZipFile("b.bin", middle),
       [] {
         fake::AddFile("C:\\inst\\b.bin", "busy");
         fake::Find("C:\\inst\\b.bin")->heldByOtherProcess = true;
       },
       "busy", 32, ""},
      {"a folder in the way", ZipFile("b.bin", middle), [] { fake::AddDirectory("C:\\inst\\b.bin"); },
       "<none>", 5, ""},
      {"disk full", ZipFile("b.bin", middle),
       [] {
         fake::AddDirectory("C:\\inst");
         fake::TheWorld().drives['C'].freeBytes = 1 + 20000;  // a.txt, then part of b.bin
       },
       middle.substr(0, 20000), 112, ""},
      {"CRC-32 mismatch", with([](ZipEntry* e) { e->crcXor = 1; }), [] {}, middle, 0, "CRC"},
      {"recorded size too large", with([](ZipEntry* e) { e->sizeDelta = 1; }), [] {}, middle, 0,
       "长度"},
      {"recorded size too small", with([](ZipEntry* e) { e->sizeDelta = -1; }), [] {},
       middle.substr(0, middle.size() - 1), 0, "损坏"},
      {"stored size too small",
       with([](ZipEntry* e) {
         e->method = 0;
         e->sizeDelta = -1;
       }),
       [] {},
       middle.substr(0, middle.size() - 1), 0, "损坏"},
  };
  for (Case& c : cases) {
    fake::Reset();
    c.prepare();
    ExtractFailure failure;
    EXPECT_EQ(Extract({ZipFile("a.txt", "a"), c.entry, ZipFile("c.txt", "c")}, kTarget, &failure), 0)
        << c.name;
    // Where and why: a file in use, a full disk and a damaged archive differ.
    EXPECT_STREQ(failure.entry.c_str(), "b.bin") << c.name;
    EXPECT_EQ(failure.error, c.error) << c.name;
    EXPECT_NE(std::string(failure.problem.c_str()).find(c.problem), std::string::npos)
        << c.name << ": " << failure.problem.c_str();
    EXPECT_EQ(failure.problem.empty(), c.error != 0) << c.name;
    EXPECT_EQ(Content("C:\\inst\\a.txt"), "a") << c.name;
    EXPECT_EQ(Content("C:\\inst\\b.bin"), c.left) << c.name;
    EXPECT_EQ(fake::CallsStartingWith("SetAttributes C:\\inst\\c.txt"), std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(Content("C:\\inst\\c.txt"), "<none>") << c.name;
    EXPECT_TRUE(NoHandleOpen()) << c.name;
  }
}

TEST_F(Archive, DamagedDeflateDataStopsWithZero) {
  std::string archive = WriteZip({ZipFile("a.txt", "a"), ZipFile("b.bin", Sample(40000, 5))});
  size_t data = archive.find("b.bin") + 5;
  for (size_t i = 0; i < 64; ++i) archive[data + 100 + i] = static_cast<char>(0xFF);
  fake::AddFile(kZip, archive);
  EXPECT_EQ(ExtractArchive(kZip, kTarget), 0);
  EXPECT_EQ(Content("C:\\inst\\a.txt"), "a");
}

// Entries that cannot be extracted as recorded are refused before their
// target is touched, so an older file of the same name keeps its bytes.
TEST_F(Archive, RefusesUnreadableEntriesBeforeTouchingTheirTarget) {
  struct Case {
    const char* name;
    void (*change)(ZipEntry*);
  } cases[] = {
      {"unknown method", [](ZipEntry* e) { e->method = 12; }},
      {"encrypted", [](ZipEntry* e) { e->flags = 1; }},
      {"local header disagrees", [](ZipEntry* e) { e->localMethod = 0; }},
  };
  for (const Case& c : cases) {
    fake::Reset();
    fake::AddFile("C:\\inst\\b.txt", "older", platform::kAttributeReadOnly);
    ZipEntry entry = ZipFile("b.txt", "newer");
    c.change(&entry);
    EXPECT_EQ(Extract({entry}), 0) << c.name;
    EXPECT_EQ(Content("C:\\inst\\b.txt"), "older") << c.name;
    EXPECT_EQ(fake::Find("C:\\inst\\b.txt")->attributes, platform::kAttributeReadOnly) << c.name;
  }
}

// Names that could reach outside the target are refused with 0 before
// anything of them happens; the entry before stays, the one after is not
// touched, and nothing outside the target changes.
TEST_F(Archive, NeverWritesOutsideTheTarget) {
  const std::string lead5C = "誠";  // its second byte is "\"
  const std::string hostile[] = {
      "../evil.txt",         "a/../../evil.txt",   "a\\..\\..\\evil.txt", "..",
      "a/..",                "/evil.txt",          "\\evil.txt",          "//server/share/evil.txt",
      "C:\\evil.txt",        "C:evil.txt",         "c:/evil.txt",         "a.txt:stream",
      ".../evil.txt",        ".. /evil.txt",       " ../evil.txt",        "CON",
      "sub/nul.txt",         "LPT1",               "com9.log",            "aux .txt",
      "CONOUT$",             lead5C + "../evil.txt", "",                  std::string("ok.txt\0.exe", 11),
      std::string(1100, 'n'),
  };
  for (const std::string& name : hostile) {
    fake::Reset();
    fake::AddFile("C:\\evil.txt", "outside");
    fake::AddDirectory("C:\\inst\\a");
    ZipEntry entry = ZipFile(name, "evil");
    auto before = Snapshot();
    fake::AddFile(kZip, WriteZip({ZipFile("first.txt", "1"), entry, ZipFile("last.txt", "3")}));
    fake::TheWorld().calls.clear();
    EXPECT_EQ(ExtractArchive(kZip, kTarget), 0) << name;
    EXPECT_EQ(Changes(),
              (std::vector<std::string>{"CreateNewFile C:\\inst\\first.txt",
                                        "SetAttributes C:\\inst\\first.txt"}))
        << name;
    auto after = Snapshot();
    after.erase(fake::Resolve(kZip));
    after.erase("C:\\inst\\first.txt");
    EXPECT_EQ(after, before) << name;
  }
}

TEST_F(Archive, AcceptsNamesThatOnlyLookUnusual) {
  const std::string names[] = {
      "誠信/誠.txt", "a..b.txt", ".hidden", "x/./y.txt", "CONFIG.SYS", "COM10.txt",
      "console.txt", "...txt", "a b/c d.txt", "nul_device.txt", "誠.",
  };
  for (const std::string& name : names) {
    fake::Reset();
    EXPECT_EQ(Extract({ZipFile(name, "ok")}), 1) << name;
    int extracted = 0;
    for (const auto& entry : fake::TheWorld().nodes) {
      extracted += entry.first.rfind("C:\\inst\\", 0) == 0 && entry.second.data == "ok";
    }
    EXPECT_EQ(extracted, 1) << name;
  }
  fake::Reset();
  ASSERT_EQ(Extract({ZipFile("誠信/誠.txt", "ok")}), 1);
  EXPECT_EQ(Content("C:\\inst\\誠信\\誠.txt"), "ok");
}

TEST_F(Archive, TheEmbeddedApplicationArchiveUnpacksTheApplication) {
  const std::string dir = "C:\\Program Files\\Corvane软件\\";
  fake::AddDirectory(dir);
  ASSERT_TRUE(WritePayload((dir + "zwj.zip").c_str(), PayloadAppArchive));
  ASSERT_EQ(ExtractArchive((dir + "zwj.zip").c_str(), dir.c_str()), 1);
  EXPECT_TRUE(IsFolder(dir + "Corvane房产中介系统"));
  EXPECT_EQ(Content(dir + "Corvane房产中介系统\\Corvane房产中介系统.exe").compare(0, 2, "MZ"), 0);
  EXPECT_NE(Content(dir + "Corvane房产中介系统\\说明.txt"), "<none>");
}

}  // namespace
