/*
 * Wraps shell calls: resolving special folder paths, opening a document with its associated
 * program, writing and reading shortcuts through the ShellLink COM object, checking administrator
 * membership, and showing the folder browser while this thread's top-level windows are disabled.
 * COM failures become the thread's last error code through FailWith. CoCreateInstance needs COM
 * initialized on the calling thread beforehand.
 */
#include "platform/shell.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

Text SpecialFolderPath(int csidl) {
  LPITEMIDLIST list = nullptr;
  SHGetSpecialFolderLocation(nullptr, csidl, &list);
  // A failed lookup leaves list null, and the result is an empty Text.
  if (!list) return Text();
  // SHGetPathFromIDListA writes at most MAX_PATH bytes, terminator included.
  char path[MAX_PATH + 1] = "";
  SHGetPathFromIDListA(list, path);
  // The item list comes from the shell allocator, so it is freed through IMalloc.
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  // path starts empty, so a folder with no file-system path gives an empty Text.
  return Text(path);
}

void OpenDocument(const char* path) {
  ShellExecuteA(nullptr, nullptr, path, nullptr, "", SW_SHOWNORMAL);
}

namespace {

// Hands a failed HRESULT on as the thread's last error code: its Win32 code
// when it wraps one, so that the system's message for it can be shown.
bool FailWith(HRESULT result) {
  DWORD code = static_cast<DWORD>(result);
  // For example, 0x80070005 has facility FACILITY_WIN32 and yields 5, ERROR_ACCESS_DENIED; any
  // other HRESULT is stored whole.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
  SetLastError(code);
  return false;
}

}  // namespace

bool WriteShellLink(const char* linkPath, const char* targetPath) {
  IShellLinkA* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IShellLinkA, reinterpret_cast<void**>(&link));
  if (FAILED(result)) return FailWith(result);
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) {
    link->SetPath(targetPath);
    link->SetShowCmd(SW_SHOW);
    // linkPath comes without the extension: "C:\Menu\App" is saved as "C:\Menu\App.lnk".
    Text name = Text(linkPath) + ".lnk";
    wchar_t wide[2 * MAX_PATH];
    // Save takes UTF-16, so the name is converted with the ANSI code page; a failed conversion
    // returns 0 and its error becomes the result.
    if (MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 2 * MAX_PATH) > 0) {
      result = file->Save(wide, TRUE);
    } else {
      result = HRESULT_FROM_WIN32(GetLastError());
    }
    file->Release();
  }
  link->Release();
  return SUCCEEDED(result) ? true : FailWith(result);
}

bool ReadShellLinkTarget(const char* linkFile, Text* target) {
  IShellLinkA* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IShellLinkA, reinterpret_cast<void**>(&link));
  if (FAILED(result)) return FailWith(result);
  IPersistFile* file = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  char path[2 * MAX_PATH + 2] = "";
  if (SUCCEEDED(result)) {
    wchar_t wide[2 * MAX_PATH];
    // linkFile is the full .lnk name, extension included, unlike linkPath in WriteShellLink.
    if (MultiByteToWideChar(CP_ACP, 0, linkFile, -1, wide, 2 * MAX_PATH) > 0) {
      result = file->Load(wide, STGM_READ);
    } else {
      result = HRESULT_FROM_WIN32(GetLastError());
    }
    // SLGP_RAWPATH gives the stored path without expanding environment variables.
    if (SUCCEEDED(result)) result = link->GetPath(path, sizeof path, nullptr, SLGP_RAWPATH);
    file->Release();
  }
  link->Release();
  if (FAILED(result)) return FailWith(result);
  if (result != S_OK || !path[0]) return false;  // S_FALSE: the link names no path
  *target = Text(path);
  return true;
}

bool IsUserAdmin() { return IsUserAnAdmin() == TRUE; }

namespace {

// Windows past this count are left enabled and untouched.
constexpr int kMaxDisabled = 16;

// The program's top-level windows that the browser disabled.
struct DisabledWindows {
  HWND windows[kMaxDisabled];
  // Each window's state before disabling, restored as it was afterwards.
  bool wasEnabled[kMaxDisabled];
  int count;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM context) {
  DisabledWindows* disabled = reinterpret_cast<DisabledWindows*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Returning TRUE in every case keeps the enumeration going.
  if (process != GetCurrentProcessId() || disabled->count == kMaxDisabled) return TRUE;
  disabled->windows[disabled->count] = window;
  disabled->wasEnabled[disabled->count] = IsWindowEnabled(window) != 0;
  ++disabled->count;
  EnableWindow(window, FALSE);
  return TRUE;
}

}  // namespace

Text BrowseForFolder(const char* prompt) {
  // Saved before the dialog so focus and foreground can be handed back after it closes.
  HWND active = GetActiveWindow();
  HWND foreground = GetForegroundWindow();
  char displayName[MAX_PATH];
  BROWSEINFOA info;
  ZeroMemory(&info, sizeof(info));
  info.hwndOwner = IsWindow(active) ? active : nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = prompt;
  info.ulFlags = BIF_EDITBOX;
  DisabledWindows disabled;
  disabled.count = 0;
  // Runs before SHBrowseForFolderA, which returns only when the dialog closes; the loop after it
  // restores each window's own earlier state, so a window already disabled stays disabled.
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  for (int i = 0; i < disabled.count; ++i) {
    if (IsWindow(disabled.windows[i])) EnableWindow(disabled.windows[i], disabled.wasEnabled[i]);
  }
  if (IsWindow(foreground)) SetForegroundWindow(foreground);
  if (IsWindow(active)) SetActiveWindow(active);
  // Null when the user cancelled.
  if (!chosen) return Text();
  char path[MAX_PATH + 1] = "";
  BOOL ok = SHGetPathFromIDListA(chosen, path);
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(chosen);
    allocator->Release();
  }
  return ok ? Text(path) : Text();
}

}  // namespace platform
