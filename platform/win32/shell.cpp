#include "platform/shell.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

Text SpecialFolderPath(int csidl) {
  LPITEMIDLIST list = nullptr;
  SHGetSpecialFolderLocation(nullptr, csidl, &list);
  if (!list) return Text();
  // SHGetPathFromIDListA writes at most MAX_PATH bytes, terminator included.
  char path[MAX_PATH + 1] = "";
  SHGetPathFromIDListA(list, path);
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  return Text(path);
}

void OpenDocument(const char* path) {
  ShellExecuteA(nullptr, nullptr, path, nullptr, "", SW_SHOWNORMAL);
}

}  // namespace platform
