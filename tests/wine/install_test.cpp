// The installation worker's own operations against Windows: removing a folder
// tree, listing a folder, starting a thread, querying and stopping services,
// creating COM objects.
#include <windows.h>

#include <initializer_list>

#include "common/text.h"
#include "install/grid_control.h"
#include "install/install_sequence.h"
#include "location/directory_tree.h"
#include "install/services.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/wine/check.h"

namespace {

// Any attribute value other than INVALID_FILE_ATTRIBUTES counts, so this is true for a file and
// for a folder alike.
bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void WriteFileText(const char* path, const char* text) {
  // CREATE_ALWAYS truncates a file left by an earlier run, so the content is exactly text each
  // time.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

// The server's start-menu folder as its setup leaves it, with a nested folder,
// an empty one and a GBK name whose second byte is "\".
void MakeTree(const Text& root) {
  // Parents come before children because CreateDirectoryA makes one level only; an existing folder
  // just makes the call fail, so the tree can be rebuilt over an earlier run.
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA((root + "\\Documentation").c_str(), nullptr);
  CreateDirectoryA((root + "\\Documentation\\deep").c_str(), nullptr);
  CreateDirectoryA((root + "\\Documentation\\empty").c_str(), nullptr);
  // The name is a narrow literal, so the bytes on disk are what the source holds; Count compares
  // against the same literal.
  CreateDirectoryA((root + "\\誠信").c_str(), nullptr);
  WriteFileText((root + "\\Firebird Server Manager.lnk").c_str(), "link");
  WriteFileText((root + "\\Documentation\\Firebird 2.1 Documentation.lnk").c_str(), "link");
  WriteFileText((root + "\\Documentation\\deep\\notes.txt").c_str(), "text");
  WriteFileText((root + "\\誠信\\说明.txt").c_str(), "text");
}

// Filled by Count through the void* context that ListFolder passes back; every test starts it at
// zeros and false.
struct Listing {
  int files;
  int folders;
  bool sawGbkName;
  bool sawDots;
};

// Callback for platform::ListFolder; context must point at a Listing. Every name counts as a
// folder or a file by the directory bit alone.
void Count(const char* name, uint32_t attributes, void* context) {
  Listing* listing = static_cast<Listing*>(context);
  if (attributes & platform::kAttributeDirectory) {
    listing->folders++;
  } else {
    listing->files++;
  }
  // A byte-for-byte match shows ListFolder passes the name through unchanged, its "\" trail byte
  // included.
  if (!strcmp(name, "誠信")) listing->sawGbkName = true;
  if (!strcmp(name, ".") || !strcmp(name, "..")) listing->sawDots = true;
}

// Written by the started thread and polled by the test thread, so they are volatile and outside
// any function.
volatile LONG threadRuns = 0;
volatile DWORD threadId = 0;

void ThreadBody() {
  // The id is stored before the increment, and InterlockedIncrement is a full barrier, so once the
  // poller sees threadRuns nonzero the id is already there.
  threadId = GetCurrentThreadId();
  InterlockedIncrement(&threadRuns);
}

// Waits up to ten seconds for the service to reach state.
bool WaitForState(const char* name, DWORD state) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
  bool reached = false;
  // 100 tries with 100 ms sleeps give the ten seconds; a failed query counts as not reached and
  // the poll goes on.
  for (int i = 0; i < 100 && !reached; ++i) {
    SERVICE_STATUS status;
    reached = QueryServiceStatus(service, &status) && status.dwCurrentState == state;
    if (!reached) Sleep(100);
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return reached;
}

}  // namespace

// Each pass gets a fresh zeroed Listing, so the counts for the path with a trailing separator
// cannot lean on the first pass.
WINE_TEST(ListsAFolderWithoutDotsWithAndWithoutATrailingSeparator) {
  Text root = Text(ScratchFolder("list")) + "\\menu";
  MakeTree(root);
  for (Text folder : {root, root + "\\"}) {
    Listing listing = {0, 0, false, false};
    CHECK(platform::ListFolder(folder.c_str(), Count, &listing));
    // Only the top level is counted: one .lnk file and the folders Documentation and the GBK one.
    // Nothing below them shows up, so ListFolder does not recurse.
    CHECK(listing.files == 1);
    CHECK(listing.folders == 2);
    CHECK(listing.sawGbkName);
    CHECK(!listing.sawDots);
  }
  Listing none = {0, 0, false, false};
  // A missing folder and an empty path both fail, and none stays at zero, so the callback is not
  // called on failure.
  CHECK(!platform::ListFolder((root + "\\missing").c_str(), Count, &none));
  CHECK(!platform::ListFolder("", Count, &none));
  CHECK(none.files == 0 && none.folders == 0);
}

WINE_TEST(RemovesANestedFolderTreeAndNothingBesideIt) {
  Text base = ScratchFolder("tree");
  Text root = base + "\\Firebird 2.1 (Win32)";
  MakeTree(root);
  // The sibling's name begins with the whole root name, so removal that matched by prefix would
  // reach it.
  Text sibling = base + "\\Firebird 2.1 (Win32) old";
  CreateDirectoryA(sibling.c_str(), nullptr);
  WriteFileText((sibling + "\\keep.txt").c_str(), "keep");
  // Leading blanks and a trailing separator are accepted: the tree named by the trimmed path is
  // removed.
  CHECK(RemoveFolderTree(("  " + root + "\\").c_str()));
  CHECK(!Exists(root.c_str()));
  CHECK(Exists((sibling + "\\keep.txt").c_str()));
  // Gone already: no error, nothing else touched.
  CHECK(!RemoveFolderTree(root.c_str()));
  CHECK(Exists((sibling + "\\keep.txt").c_str()));
}

WINE_TEST(RefusesRootsAndRelativePaths) {
  Text base = ScratchFolder("refused");
  WriteFileText((base + "\\keep.txt").c_str(), "keep");
  char saved[MAX_PATH * 2];
  GetCurrentDirectoryA(sizeof(saved), saved);
  // Moving into base makes "keep.txt" and "." resolve to things that exist, so the refusal depends
  // on the path's form and not on the path being missing.
  SetCurrentDirectoryA(base.c_str());
  // Every entry is empty, blank, a drive or root in some spelling, relative, or ends in "..",
  // which names a folder above refused.
  for (const char* path : {"", "  ", "C:", "C:\\", "c:/", "\\", ".", "keep.txt",
                           "C:\\wine-tests\\refused\\.."}) {
    CHECK(!RemoveFolderTree(path));
  }
  SetCurrentDirectoryA(saved);
  CHECK(Exists((base + "\\keep.txt").c_str()));
  // system32 still being there shows that no root spelling got as far as deleting anything.
  CHECK(Exists("C:\\windows\\system32"));
}

WINE_TEST(StartsABodyOnAThreadOfItsOwn) {
  CHECK(platform::StartThread(ThreadBody));
  // Polls up to 200 times every 10 ms, about two seconds, until the body has run.
  for (int i = 0; i < 200 && threadRuns == 0; ++i) Sleep(10);
  CHECK(threadRuns == 1);
  CHECK(threadId != 0 && threadId != GetCurrentThreadId());
}

WINE_TEST(QueriesAndStopsServices) {
  // Wine runs its Plug and Play service in every prefix; its installer
  // service is installed and stopped.
  CHECK(IsServiceRunning("PlugPlay"));
  CHECK(!IsServiceRunning("MSIServer"));
  CHECK(!IsServiceRunning("FirebirdServerDefaultInstance"));
  CHECK(StopService("MSIServer"));  // already stopped: true, nothing sent
  // A service the prefix does not have makes StopService false.
  CHECK(!StopService("FirebirdGuardianDefaultInstance"));

  // The service is started with the raw service-manager calls, so StopService can then be tried on
  // a running one.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "MSIServer", SERVICE_START);
  CHECK(StartServiceA(service, 0, nullptr));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  CHECK(WaitForState("MSIServer", SERVICE_RUNNING));
  CHECK(IsServiceRunning("MSIServer"));
  CHECK(StopService("MSIServer"));  // accepted; nothing waits for the stop
  // StopService returns before the stop is done, so the stopped state is waited for here.
  CHECK(WaitForState("MSIServer", SERVICE_STOPPED));
}

WINE_TEST(CreatesComObjectsByClassTextAndKeepsOne) {
  platform::InitializeCom();
  platform::ComObject holder = nullptr;
  // The shell's link object, by its class id.
  CHECK(TryCreateComObject("{00021401-0000-0000-C000-000000000046}", &holder));
  CHECK(holder != nullptr);
  platform::ComObject first = holder;
  CHECK(TryCreateComObject("{00021401-0000-0000-C000-000000000046}", &holder));
  // Each successful call replaces holder with a new object.
  CHECK(holder != first);
  platform::ComObject kept = holder;
  CHECK(!TryCreateComObject("{8D5C9699-5672-4CB4-901F-A26D3FD2F3E6}", &holder));
  CHECK(!TryCreateComObject("Corvane.NoSuchProgId", &holder));
  // Both failed creations left holder as the second object was.
  CHECK(holder == kept);
  platform::ReleaseComObject(holder);
  platform::UninitializeCom();
}
