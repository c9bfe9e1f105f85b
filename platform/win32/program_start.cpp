#include "platform/program_start.h"

#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlguid.h>

namespace platform {

namespace {

// Hands a failed HRESULT on as the thread's last error code (its Win32 code
// when it wraps one); false, so that a step can return it.
bool FailWith(HRESULT result) {
  DWORD code = static_cast<DWORD>(result);
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
  SetLastError(code);
  return false;
}

// The text in UTF-16 as a BSTR (SysFreeString frees it); null on failure.
BSTR WideText(const char* text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
  if (wide) MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
  return wide;
}

// The desktop shell's automation object: the shell window of the desktop
// found among the shell's windows, its browser's active view, and the
// application object of the view's background. Null (with the HRESULT in
// *result) when any of them is missing.
IShellDispatch2* DesktopShell(HRESULT* result) {
  IShellWindows* windows = nullptr;
  *result = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                             reinterpret_cast<void**>(&windows));
  if (FAILED(*result)) return nullptr;
  VARIANT desktop;
  VariantInit(&desktop);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT none;
  VariantInit(&none);
  long window = 0;
  IDispatch* found = nullptr;
  *result = windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &found);
  windows->Release();
  // S_FALSE: no desktop window is registered (no shell runs).
  if (*result != S_OK || !found) {
    if (SUCCEEDED(*result)) *result = E_FAIL;
    if (found) found->Release();
    return nullptr;
  }
  IServiceProvider* services = nullptr;
  *result = found->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services));
  found->Release();
  if (FAILED(*result)) return nullptr;
  IShellBrowser* browser = nullptr;
  *result = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                   reinterpret_cast<void**>(&browser));
  services->Release();
  if (FAILED(*result)) return nullptr;
  IShellView* view = nullptr;
  *result = browser->QueryActiveShellView(&view);
  browser->Release();
  if (FAILED(*result)) return nullptr;
  IDispatch* background = nullptr;
  *result = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                                reinterpret_cast<void**>(&background));
  view->Release();
  if (FAILED(*result)) return nullptr;
  IShellFolderViewDual* folderView = nullptr;
  *result = background->QueryInterface(IID_IShellFolderViewDual,
                                       reinterpret_cast<void**>(&folderView));
  background->Release();
  if (FAILED(*result)) return nullptr;
  IDispatch* application = nullptr;
  *result = folderView->get_Application(&application);
  folderView->Release();
  if (FAILED(*result)) return nullptr;
  IShellDispatch2* shell = nullptr;
  *result = application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(&shell));
  application->Release();
  return SUCCEEDED(*result) ? shell : nullptr;
}

}  // namespace

namespace {

// Whether two tokens name the same user with the same elevation.
bool SameAccountAndRights(HANDLE a, HANDLE b) {
  alignas(TOKEN_USER) BYTE userA[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  alignas(TOKEN_USER) BYTE userB[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  TOKEN_ELEVATION elevationA = {0}, elevationB = {0};
  DWORD size = 0;
  return GetTokenInformation(a, TokenUser, userA, sizeof(userA), &size) &&
         GetTokenInformation(b, TokenUser, userB, sizeof(userB), &size) &&
         EqualSid(reinterpret_cast<TOKEN_USER*>(userA)->User.Sid,
                  reinterpret_cast<TOKEN_USER*>(userB)->User.Sid) &&
         GetTokenInformation(a, TokenElevation, &elevationA, sizeof(elevationA), &size) &&
         GetTokenInformation(b, TokenElevation, &elevationB, sizeof(elevationB), &size) &&
         (elevationA.TokenIsElevated != 0) == (elevationB.TokenIsElevated != 0);
}

// The desktop's shell window as the shell's windows list it (the one that
// OpenAsDesktopUser asks), null when no desktop is registered there; *found
// tells whether one is, even when its window cannot be named.
HWND DesktopShellWindow(bool* found) {
  *found = false;
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows)))) {
    return nullptr;
  }
  VARIANT desktop;
  VariantInit(&desktop);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT none;
  VariantInit(&none);
  long window = 0;
  IDispatch* dispatch = nullptr;
  HRESULT result =
      windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &dispatch);
  windows->Release();
  if (dispatch) dispatch->Release();
  *found = result == S_OK;
  return *found ? reinterpret_cast<HWND>(static_cast<LONG_PTR>(window)) : nullptr;
}

}  // namespace

int DesktopShellAccount() {
  bool found = false;
  HWND window = DesktopShellWindow(&found);
  if (!window) window = GetShellWindow();
  if (!window) return found ? kShellOtherAccount : kShellNone;
  DWORD shellProcess = 0;
  if (!GetWindowThreadProcessId(window, &shellProcess) || !shellProcess) return kShellOtherAccount;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess);
  if (!process) return kShellOtherAccount;
  HANDLE theirs = nullptr, ours = nullptr;
  bool same = OpenProcessToken(process, TOKEN_QUERY, &theirs) &&
              OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &ours) &&
              SameAccountAndRights(theirs, ours);
  if (theirs) CloseHandle(theirs);
  if (ours) CloseHandle(ours);
  CloseHandle(process);
  return same ? kShellOwnAccount : kShellOtherAccount;
}

bool OpenAsDesktopUser(const char* path, const char* directory) {
  HRESULT result = S_OK;
  IShellDispatch2* shell = DesktopShell(&result);
  if (!shell) return FailWith(result);
  BSTR file = WideText(path);
  VARIANT arguments, folder, verb, show;
  VariantInit(&arguments);  // none
  VariantInit(&folder);
  folder.vt = VT_BSTR;
  folder.bstrVal = WideText(directory);
  VariantInit(&verb);  // empty: the file type's default action
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  result = file && folder.bstrVal ? shell->ShellExecute(file, arguments, folder, verb, show)
                                  : E_OUTOFMEMORY;
  SysFreeString(file);
  VariantClear(&folder);
  shell->Release();
  return SUCCEEDED(result) ? true : FailWith(result);
}

}  // namespace platform
