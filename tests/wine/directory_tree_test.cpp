// EnsureDirectoryTree against the real file system.
#include <windows.h>

#include "common/text.h"
#include "location/directory_tree.h"
#include "tests/wine/check.h"

namespace {

bool IsDirectory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Number of entries in folder, "." and ".." not counted.
int CountEntries(const char* folder) {
  Text pattern = Text(folder) + "\\*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) ++count;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return count;
}

}  // namespace

WINE_TEST(CreatesEveryLevelOfAGbkPathWhoseTrailByteIs5C) {
  // "誠" is a double-byte character whose second byte is 0x5C ("\").
  const char* name = "誠信";
  CHECK(static_cast<unsigned char>(name[1]) == 0x5C);
  Text base = ScratchFolder("gbk");
  Text deepest = base + "\\" + name + "\\房产\\誠\\";
  EnsureDirectoryTree(deepest.c_str());
  CHECK(IsDirectory((base + "\\" + name).c_str()));
  CHECK(IsDirectory((base + "\\" + name + "\\房产").c_str()));
  CHECK(IsDirectory((base + "\\" + name + "\\房产\\誠").c_str()));
  // Splitting at the trail byte would have made folders named by lead bytes.
  CHECK(CountEntries(base.c_str()) == 1);
  CHECK(CountEntries((base + "\\" + name).c_str()) == 1);
}

WINE_TEST(LeavesAFileInTheWayAndCreatesNothingBelowIt) {
  Text base = ScratchFolder("blocked");
  Text file = base + "\\occupied";
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(handle != INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  EnsureDirectoryTree((file + "\\below\\deeper\\").c_str());
  CHECK(!IsDirectory(file.c_str()));
  CHECK(GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES);
  CHECK(GetFileAttributesA((file + "\\below").c_str()) == INVALID_FILE_ATTRIBUTES);
}

WINE_TEST(CreatesARelativePathBelowTheCurrentDirectory) {
  Text base = ScratchFolder("relative");
  char saved[MAX_PATH * 2];
  GetCurrentDirectoryA(sizeof(saved), saved);
  CHECK(SetCurrentDirectoryA(base.c_str()));
  EnsureDirectoryTree("Corvane软件\\数据\\");
  SetCurrentDirectoryA(saved);
  CHECK(IsDirectory((base + "\\Corvane软件\\数据").c_str()));
}

WINE_TEST(ADriveRootWithASecondSeparatorCreatesNothing) {
  // "C:" alone is the current directory of drive C: here a scratch folder,
  // so that a level made of the drive or of the empty text would show.
  Text base = ScratchFolder("root");
  char saved[MAX_PATH * 2];
  GetCurrentDirectoryA(sizeof(saved), saved);
  CHECK(SetCurrentDirectoryA(base.c_str()));
  int rootEntries = CountEntries("C:");  // "C:" + "\*": the drive's root
  EnsureDirectoryTree("C:\\\\");
  CHECK(CountEntries(base.c_str()) == 0);
  CHECK(CountEntries("C:") == rootEntries);
  CHECK(IsDirectory("C:\\"));
  SetCurrentDirectoryA(saved);
}
