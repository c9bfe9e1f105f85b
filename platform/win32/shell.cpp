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

namespace platform {

bool WriteShellLink(const char* linkPath, const char* targetPath) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return false;
  }
  IPersistFile* file = nullptr;
  bool saved = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    link->SetPath(targetPath);
    link->SetShowCmd(SW_SHOW);
    Text name = Text(linkPath) + ".lnk";
    wchar_t wide[2 * MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 2 * MAX_PATH) > 0) {
      saved = SUCCEEDED(file->Save(wide, TRUE));
    }
    file->Release();
  }
  link->Release();
  return saved;
}

}  // namespace platform
