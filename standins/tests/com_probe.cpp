// Probes the stand-in DLLs from inside Windows (run under Wine by
// check_standins.sh). One check per run, chosen by the first argument:
//
//   com_probe create
//       The wizard's probe: CLSIDFromString on the grid class, CoCreateInstance
//       with CLSCTX_ALL and IID_IUnknown, then OleRun. Exit 0 when all succeed,
//       1 when the class cannot be created, 2 when OleRun fails.
//   com_probe counting PATH\FlexCell.ocx
//       Loads the control directly and checks its life-time accounting:
//       DllCanUnloadNow must say S_FALSE while a factory reference, a server
//       lock or an object is outstanding, and S_OK once all are gone; an
//       unknown class and aggregation must be refused. Exit 0 when all hold.
//   com_probe odbc PATH\OdbcFb.dll
//       Loads the driver and calls its two exports, which must refuse.
//
// Each failed check prints one line; the exit code is the number of the first
// failed check (1..), 0 when all passed, 9 for bad arguments.

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <stdio.h>

namespace {

const CLSID kGridClass = {0x8D5C9699, 0x5672, 0x4CB4,
                          {0x90, 0x1F, 0xA2, 0x6D, 0x3F, 0xD2, 0xF3, 0xE6}};

// Reports a failed check and returns its number.
int Failed(int number, const char* what, long value) {
  printf("probe check %d failed: %s (0x%08lx)\n", number, what, value);
  return number;
}

// The wizard's way of finding out whether the grid class can be created.
int ProbeCreate() {
  if (FAILED(CoInitialize(nullptr))) return Failed(9, "CoInitialize", 0);
  CLSID classId;
  int result = 0;
  HRESULT hr = CLSIDFromString(const_cast<LPOLESTR>(L"{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}"),
                               &classId);
  IUnknown* object = nullptr;
  if (FAILED(hr)) {
    result = Failed(1, "CLSIDFromString", hr);
  } else if (FAILED(hr = CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IUnknown,
                                          reinterpret_cast<void**>(&object)))) {
    result = Failed(1, "CoCreateInstance", hr);
  } else if (FAILED(hr = OleRun(object))) {
    result = Failed(2, "OleRun", hr);
  }
  if (object != nullptr) object->Release();
  CoUninitialize();
  if (result == 0) printf("probe: grid class created and run\n");
  return result;
}

// The export `name` of `module` as a function pointer of type Fn, or nullptr.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* CanUnloadFn)();

// Checks the control's reference and lock accounting through its exports.
int ProbeCounting(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) return Failed(1, "LoadLibrary", static_cast<long>(GetLastError()));
  auto getClassObject = Export<GetClassObjectFn>(module, "DllGetClassObject");
  auto canUnload = Export<CanUnloadFn>(module, "DllCanUnloadNow");
  if (getClassObject == nullptr || canUnload == nullptr) return Failed(2, "exports missing", 0);
  if (canUnload() != S_OK) return Failed(3, "S_OK expected before any use", 0);
  IClassFactory* factory = nullptr;
  void* unused = nullptr;
  if (getClassObject(CLSID_NULL, IID_IClassFactory, &unused) != CLASS_E_CLASSNOTAVAILABLE ||
      unused != nullptr) {
    return Failed(4, "unknown class not refused", 0);
  }
  HRESULT hr = getClassObject(kGridClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return Failed(5, "DllGetClassObject", hr);
  if (canUnload() != S_FALSE) return Failed(6, "S_FALSE expected while a factory is held", 0);
  IUnknown* object = nullptr;
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  if (factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)) !=
          CLASS_E_NOAGGREGATION || object != nullptr) {
    return Failed(7, "aggregation not refused", 0);
  }
  hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return Failed(8, "CreateInstance", hr);
  IRunnableObject* runnable = nullptr;
  hr = object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable));
  if (FAILED(hr)) return Failed(10, "IRunnableObject missing", hr);
  if (runnable->IsRunning() || FAILED(runnable->Run(nullptr)) || !runnable->IsRunning()) {
    return Failed(11, "Run/IsRunning", 0);
  }
  runnable->Release();
  factory->LockServer(TRUE);
  factory->Release();
  if (canUnload() != S_FALSE) return Failed(12, "S_FALSE expected while locked and in use", 0);
  factory->LockServer(FALSE);
  if (canUnload() != S_FALSE) return Failed(13, "S_FALSE expected while an object lives", 0);
  if (object->Release() != 0) return Failed(14, "object not released to zero", 0);
  if (canUnload() != S_OK) return Failed(15, "S_OK expected after everything was released", 0);
  FreeLibrary(module);
  printf("probe: grid control counts objects, factory references and locks\n");
  return 0;
}

typedef short(WINAPI* AllocHandleFn)(short, void*, void**);
typedef short(WINAPI* FreeHandleFn)(short, void*);

// Loads the driver and checks that its two exports exist and refuse politely.
int ProbeOdbc(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) return Failed(1, "LoadLibrary", static_cast<long>(GetLastError()));
  auto alloc = Export<AllocHandleFn>(module, "SQLAllocHandle");
  auto release = Export<FreeHandleFn>(module, "SQLFreeHandle");
  if (alloc == nullptr || release == nullptr) return Failed(2, "exports missing", 0);
  void* handle = reinterpret_cast<void*>(1);
  short allocResult = alloc(1, nullptr, &handle);
  if (allocResult != -1 || handle != nullptr) return Failed(3, "SQLAllocHandle", allocResult);
  short freeResult = release(1, nullptr);
  if (freeResult != -2) return Failed(4, "SQLFreeHandle", freeResult);
  FreeLibrary(module);
  printf("probe: driver loads and refuses handles\n");
  return 0;
}

}  // namespace

// Runs the check named by the first argument.
int main(int argc, char** argv) {
  if (argc == 2 && lstrcmpA(argv[1], "create") == 0) return ProbeCreate();
  if (argc == 3 && lstrcmpA(argv[1], "counting") == 0) return ProbeCounting(argv[2]);
  if (argc == 3 && lstrcmpA(argv[1], "odbc") == 0) return ProbeOdbc(argv[2]);
  printf("usage: com_probe create | counting PATH | odbc PATH\n");
  return 9;
}
