// Texts and the character-wise scanning rules.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// NextSegment reports each segment as begin and end offsets into path, and this collects the bytes
// between them.
std::vector<std::string> Segments(const char* path) {
  std::vector<std::string> out;
  PathSegments walk = BeginSegments(path);
  size_t begin = 0, end = 0;
  while (NextSegment(&walk, &begin, &end)) out.emplace_back(path + begin, end - begin);
  return out;
}

// The checks are that a copy is independent of its source and that growing to 2000 bytes keeps the
// terminator. They also check that a moved-from text reads as empty and that assigning a text to
// itself keeps its content.
TEST(Text, OwnsCopiesAndGrows) {
  Text a("C:\\Program Files");
  Text b = a;
  b += "\\Corvane软件";
  EXPECT_STREQ(a.c_str(), "C:\\Program Files");
  EXPECT_STREQ(b.c_str(), "C:\\Program Files\\Corvane软件");
  EXPECT_EQ(b.size(), strlen(b.c_str()));
  Text moved = std::move(b);
  EXPECT_STREQ(moved.c_str(), "C:\\Program Files\\Corvane软件");
  EXPECT_STREQ(b.c_str(), "");  // NOLINT: a moved-from text reads as empty
  Text grown;
  for (int i = 0; i < 1000; ++i) grown += "ab";
  EXPECT_EQ(grown.size(), 2000u);
  EXPECT_EQ(grown.c_str()[2000], '\0');
  EXPECT_STREQ((Text() + "").c_str(), "");
  Text self("x");
  self = self;
  EXPECT_STREQ(self.c_str(), "x");
}

TEST(Text, AGbkCharacterWhoseSecondByteIs5CIsNoSeparator) {
  const char* name = "誠";  // second byte 0x5C
  ASSERT_EQ(static_cast<unsigned char>(name[1]), 0x5C);
  std::string path = std::string("C:\\a\\") + name;
  // In "C:\a\" followed by the character, the last real separator is at index 4. The 0x5C byte
  // inside the character is passed over as part of it.
  EXPECT_EQ(FindLastChar(path.c_str(), '\\'), 4);
  EXPECT_EQ(FindLastChar(name, '\\'), -1);
  EXPECT_EQ(FindLastChar("", '\\'), -1);
  EXPECT_EQ(NextChar(name), name + 2);
  // A lead byte right before the terminator is one character of its own.
  const char lone[] = {'a', static_cast<char>(0xB2), '\0'};
  // A lead byte right before the terminator counts as one byte, so NextChar never steps past the
  // terminator.
  EXPECT_EQ(NextChar(lone + 1), lone + 2);
}

// Each row expects the same result that Windows gives when comparing the two file names.
TEST(Text, ComparesNamesAsWindowsDoesWithoutCaseOfAsciiLettersOnly) {
  // "\x81\x61" and "\x81\x41" are two different GBK characters whose
  // second bytes are the codes of "a" and "A".
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"C:\\Windows\\System32\\OdbcFb.dll", "c:\\windows\\system32\\ODBCFB.DLL", true},
      {"Corvane房产中介系统\\Uninstall.exe", "corvane房产中介系统\\UNINSTALL.EXE", true},
      {"\x81\x61.txt", "\x81\x41.txt", false},
      {"\x81\x61", "\x81\x61", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"", "", true},
      {"\xB2", "\xB2", true},  // a lone lead byte at the end
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SameTextIgnoringCase(row.a, row.b), row.same) << row.a << " / " << row.b;
  }
}

// A trailing separator makes no empty segment, but doubled and leading separators do. "D:\\" gives
// "D:" and one empty segment, "\" gives one empty segment, and "" gives none. A trailing lone lead
// byte stays in the last segment.
TEST(Text, SplitsPathsIntoSegmentsByCharacter) {
  const char trailingLead[] = {'a', '\\', 'b', static_cast<char>(0xB2), '\0'};
  struct Case {
    const char* path;
    std::vector<std::string> segments;
  } cases[] = {
      {"C:\\Program Files\\Corvane软件\\", {"C:", "Program Files", "Corvane软件"}},
      {"C:\\Program Files\\Corvane软件", {"C:", "Program Files", "Corvane软件"}},
      {"D:\\\\", {"D:", ""}},
      {"\\data\\x", {"", "data", "x"}},
      {"\\\\server\\share\\dir\\", {"", "", "server", "share", "dir"}},
      {"a\\\\b", {"a", "", "b"}},
      {"Corvane软件\\", {"Corvane软件"}},
      {"\\", {""}},
      {"", {}},
      {"C:\\誠信\\誠\\", {"C:", "誠信", "誠"}},
      {trailingLead, {"a", std::string("b") + static_cast<char>(0xB2)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Segments(c.path), c.segments) << c.path;
}

}  // namespace
