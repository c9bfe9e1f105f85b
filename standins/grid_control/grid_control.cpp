// Stand-in for the grid ActiveX control (FlexCell.ocx).
//
// A self-registering in-process COM server for the grid control's class
// {8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}. Its objects implement IUnknown and
// IRunnableObject, so that CoCreateInstance followed by OleRun succeeds on
// them, and nothing else: the stand-in draws no grid.
//
// Registration (DllRegisterServer) writes, below HKEY_CLASSES_ROOT:
//   CLSID\{...}                  (default) "FlexCell Grid Control"
//   CLSID\{...}\InprocServer32   (default) full path of this module,
//                                ThreadingModel "Apartment"
//   CLSID\{...}\ProgID           (default) "FlexCell.Grid"
//   FlexCell.Grid                (default) "FlexCell Grid Control"
//   FlexCell.Grid\CLSID          (default) "{...}"
// and DllUnregisterServer removes those two keys with everything below them.

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <olectl.h>
#include <shlwapi.h>
#include <stdlib.h>
#include <new>

namespace {

const CLSID kGridClass = {0x8D5C9699, 0x5672, 0x4CB4,
                          {0x90, 0x1F, 0xA2, 0x6D, 0x3F, 0xD2, 0xF3, 0xE6}};
const char kClassKey[] = "CLSID\\{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const char kClassText[] = "{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}";
const char kClassName[] = "FlexCell Grid Control";
const char kProgId[] = "FlexCell.Grid";

HMODULE thisModule = nullptr;

// Everything that keeps the module in use: live objects, references to the
// class factory and server locks. DllCanUnloadNow allows unloading at zero.
LONG moduleUsers = 0;

// Counts one more user of the module.
void AddModuleUser() { InterlockedIncrement(&moduleUsers); }

// Counts one user of the module less.
void RemoveModuleUser() { InterlockedDecrement(&moduleUsers); }

struct GridObject;
void DestroyGrid(GridObject* grid);

// The grid object: reference counted, runnable, otherwise inert.
struct GridObject final : IRunnableObject {
  LONG references = 1;
  BOOL running = FALSE;

  GridObject() { AddModuleUser(); }
  ~GridObject() { RemoveModuleUser(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) ||
        IsEqualIID(iid, __uuidof(IRunnableObject))) {
      *object = static_cast<IRunnableObject*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references));
  }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = InterlockedDecrement(&references);
    if (left == 0) DestroyGrid(this);
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP GetRunningClass(LPCLSID classId) override {
    if (classId == nullptr) return E_INVALIDARG;
    *classId = kGridClass;
    return S_OK;
  }
  STDMETHODIMP Run(LPBINDCTX) override {
    running = TRUE;
    return S_OK;
  }
  STDMETHODIMP_(BOOL) IsRunning() override { return running; }
  STDMETHODIMP LockRunning(BOOL, BOOL) override { return S_OK; }
  STDMETHODIMP SetContainedObject(BOOL) override { return S_OK; }
};

// A new grid object on the process heap with one reference, or nullptr.
// (The heap instead of operator new keeps C++ exception support out of the module.)
GridObject* CreateGrid() {
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(GridObject));
  return memory != nullptr ? new (memory) GridObject() : nullptr;
}

// Ends the life of a grid object made by CreateGrid.
void DestroyGrid(GridObject* grid) {
  grid->~GridObject();
  HeapFree(GetProcessHeap(), 0, grid);
}

// The class factory: one static instance whose references count as module users.
struct GridFactory final : IClassFactory {
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) ||
        IsEqualIID(iid, __uuidof(IClassFactory))) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    AddModuleUser();
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    RemoveModuleUser();
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    GridObject* grid = CreateGrid();
    if (grid == nullptr) return E_OUTOFMEMORY;
    HRESULT result = grid->QueryInterface(iid, object);
    grid->Release();
    return result;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      AddModuleUser();
    } else {
      RemoveModuleUser();
    }
    return S_OK;
  }
};

GridFactory factory;

// Sets the value `name` (nullptr: the default value) of HKCR\`subKey`,
// creating the key; true on success.
bool SetClassesValue(const char* subKey, const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(lstrlenA(value) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// Deletes HKCR\`subKey` with all its sub-keys; true when it is gone.
bool DeleteClassesTree(const char* subKey) {
  DWORD result = SHDeleteKeyA(HKEY_CLASSES_ROOT, subKey);
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Removes the two registry trees that registration writes; true when both are gone.
bool Unregister() {
  bool classGone = DeleteClassesTree(kClassKey);
  bool progIdGone = DeleteClassesTree(kProgId);
  return classGone && progIdGone;
}

// Writes the class registration for the module at `modulePath`.
bool Register(const char* modulePath) {
  char inproc[128];
  char progIdKey[128];
  char progIdClass[128];
  wsprintfA(inproc, "%s\\InprocServer32", kClassKey);
  wsprintfA(progIdKey, "%s\\ProgID", kClassKey);
  wsprintfA(progIdClass, "%s\\CLSID", kProgId);
  return SetClassesValue(kClassKey, nullptr, kClassName) &&
         SetClassesValue(inproc, nullptr, modulePath) &&
         SetClassesValue(inproc, "ThreadingModel", "Apartment") &&
         SetClassesValue(progIdKey, nullptr, kProgId) &&
         SetClassesValue(kProgId, nullptr, kClassName) &&
         SetClassesValue(progIdClass, nullptr, kClassText);
}

}  // namespace

// Remembers the module handle for registration.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    thisModule = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

// Hands out the class factory of the grid class.
STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(classId, kGridClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

// S_OK when no object, factory reference or server lock is outstanding.
STDAPI DllCanUnloadNow() { return moduleUsers == 0 ? S_OK : S_FALSE; }

// Sleeps as long as the machine's registry asks: tests slow registration
// and unregistration down to act or look while they run. The setting is read
// from HKLM\SOFTWARE\Corvane\StandIns, as regsvr32 gets an environment of
// the installer's making, not the test's.
static void TestDelay(const char* name) {
  char delay[16];
  DWORD size = sizeof(delay) - 1;
  HKEY settings = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\StandIns", 0, KEY_QUERY_VALUE,
                    &settings) != ERROR_SUCCESS) {
    return;
  }
  DWORD type = 0;
  if (RegQueryValueExA(settings, name, nullptr, &type, reinterpret_cast<BYTE*>(delay), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    delay[size] = '\0';
    Sleep(static_cast<DWORD>(atoi(delay)));
  }
  RegCloseKey(settings);
}

// Registers the class with this module's full path as its in-process server;
// on failure nothing of the registration is left behind.
STDAPI DllRegisterServer() {
  TestDelay("RegisterDelayMs");
  // Room for MAX_PATH characters of two bytes each.
  char modulePath[2 * MAX_PATH + 2];
  DWORD length = GetModuleFileNameA(thisModule, modulePath, sizeof modulePath);
  if (length == 0 || length >= sizeof modulePath) return SELFREG_E_CLASS;
  if (Register(modulePath)) return S_OK;
  Unregister();
  return SELFREG_E_CLASS;
}

// Removes the class registration.
STDAPI DllUnregisterServer() {
  TestDelay("UnregisterDelayMs");
  return Unregister() ? S_OK : SELFREG_E_CLASS;
}
