// GetSpecialFolder against the shell of the Wine prefix.
#include <windows.h>
#include <shlobj.h>

#include "common/text.h"
#include "location/folders.h"
#include "tests/wine/check.h"

namespace {

// The user's name as the prefix's profile folder spells it.
Text UserName() {
  char name[256];
  DWORD size = sizeof(name);
  if (!GetUserNameA(name, &size)) return Text();
  return Text(name);
}

}  // namespace

// Where a program of this build installs by default on 64-bit Windows (the
// tests' prefixes are 64-bit): a 32-bit one is given Program Files (x86).
#ifdef _WIN64
const char kProgramFiles[] = "C:\\Program Files\\";
#else
const char kProgramFiles[] = "C:\\Program Files (x86)\\";
#endif

WINE_TEST(ResolvesTheFourFoldersWithASeparatorAppended) {
  struct Row {
    int csidl;
    Text expected;
  } rows[] = {
      {CSIDL_DESKTOP, Text("C:\\users\\") + UserName() + "\\Desktop\\"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\users\\Public\\Desktop\\"},
      {CSIDL_COMMON_PROGRAMS, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"},
      {CSIDL_SYSTEM, "C:\\windows\\system32\\"},
      {CSIDL_PROGRAM_FILES, kProgramFiles},
  };
  for (const Row& row : rows) {
    Text folder = GetSpecialFolder(row.csidl);
    CHECK(lstrcmpiA(folder.c_str(), row.expected.c_str()) == 0);
    if (lstrcmpiA(folder.c_str(), row.expected.c_str()) != 0) {
      printf("  csidl %d: got \"%s\", expected \"%s\"\n", row.csidl, folder.c_str(),
             row.expected.c_str());
    }
    DWORD attributes = GetFileAttributesA(folder.c_str());
    CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  }
}

WINE_TEST(AVirtualFolderWithoutAPathGivesTheEmptyText) {
  // "My Computer" lives only in the shell namespace.
  CHECK_STR_EQ(GetSpecialFolder(CSIDL_DRIVES).c_str(), "");
}
