// The recording fake behind the platform functions, for host tests: an
// in-memory disk with attributes and open files, drives with sizes, special
// folders, a process log whose programs can play effects, scripted message
// box answers, and an ordered record of every platform call.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/protected_files.h"
#include "platform/window.h"

namespace fake {

// A new number for a file or folder: what it is, whatever its name becomes.
uint64_t NewNodeId();

// One file or folder of the in-memory disk.
struct Node {
  uint64_t id = NewNodeId();  // kept by a rename, new for a copy
  bool directory = false;
  uint32_t attributes = 0x20;  // archive for files, directory bit for folders
  std::string data;
  bool heldByOtherProcess = false;  // opening it for writing fails
  bool runningImage = false;        // a running program's image: renamed, but neither written nor deleted
  std::string heldBy;               // the program that holds it, as the Restart Manager names it
  bool denyCreate = false;          // a folder in which nothing may be created (error 5)
  int readers = 0;                  // open read handles of ours
  bool writer = false;              // an open write handle of ours
  int holds = 0;                    // HoldPath handles: nobody renames or deletes it
  // Who may change it, as its descriptor and label say. Made by this process
  // (an administrator's), a node is owned by a trusted account and inherits
  // othersMayWrite from its folder, as a descriptor inherits from its folder.
  bool ownerTrusted = true;         // owned by Administrators, SYSTEM or TrustedInstaller
  bool othersMayWrite = false;      // another user may change it; a folder: add entries too
  bool usersMayRun = false;         // made with a descriptor that lets every user read and run it
  // A folder whose descriptor lets others add files and change files in it,
  // but neither add folders nor rename or delete it (nor add a link); it
  // passes this on to folders made inside.
  bool othersAddFilesOnly = false;
  std::string dacl;                 // the descriptor text given to it, "" as made
  platform::Label label = {false, 0, 0, 0};
  std::string linkTarget;           // a junction or symbolic link: the path it leads to
  int links = 1;                    // a file's names: more than one when others are hard links to it
};

// An open file or folder of the fake disk: what a FileHandle points to.
struct OpenFile {
  std::string key;
  uint64_t position = 0;
  bool write = false;  // a write handle (else one that reads)
  bool hold = false;   // a HoldPath handle: neither reads nor writes
};

struct Drive {
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;
  uint32_t type = 3;          // GetDriveTypeA: fixed
  uint32_t volumeFlags = 0xA; // persistent ACLs, case-preserved names
};

struct ProcessRecord {
  std::string commandLine;
  int showState = 0;
  std::string workingDirectory;
  std::string program;  // the resolved program file
  std::string environment;  // StartProgram's environment block, its zero bytes as "|"
};

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  uint32_t style = 0;  // as MessageBoxA receives it
  bool owned = false;  // owned by the wizard window (shown on its thread)
};

// What a started program does; receives its full command line.
using ProgramEffect = std::function<void(const std::string& commandLine)>;

// Case-insensitive order of paths that folds only single-byte characters, so
// that the second byte of a double-byte character is never case-folded.
struct PathLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// A service of the fake service control manager.
struct Service {
  uint32_t state = 1;       // SERVICE_STOPPED
  uint32_t exitCode = 0;    // dwWin32ExitCode: why it stopped
  bool acceptsStop = true;  // the stop control is accepted while not stopped
  int stopRequests = 0;
};

// A COM class of the fake registry.
struct ComClass {
  bool registered = true;     // CoCreateInstance finds it
  bool runFails = false;      // OleRun fails on its objects
  bool rejectsRemote = false; // CoCreateInstance with CLSCTX_REMOTE_SERVER gives E_INVALIDARG
};

// A control of the fake window, as the window system was told to show it.
struct ControlRecord {
  std::string name;
  platform::ControlKind kind = platform::ControlKind::ShapeBox;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  std::string text;
  int timerPeriod = 0;
  int timerStarts = 0;  // how often a timer was (re)started
};

// The fake wizard window.
struct WindowRecord {
  bool failCreation = false;  // CreateWizardWindow fails
  bool exists = false;
  bool shown = false;
  bool destructionRequested = false;
  int quitCode = 0;  // the code the quit message carries when the loop ends
  std::function<void()> duringLoop;  // runs once inside the message loop
  std::thread::id thread;
  platform::EventHandler handler = nullptr;
  std::string title;
  std::vector<ControlRecord> controls;
  std::mutex lock;  // guards posted and calls against writes from other threads
  std::deque<std::pair<void (*)(void*), void*>> posted;
};

// Thrown by platform::EndProcess, so that a test sees the end of the process.
struct ProcessEnded {
  int exitCode;
};

// What has reached the disk, while power cuts are played (TrackDurability):
// names and descriptors are committed together, in order, whenever a file
// or a volume is flushed, as NTFS commits its log; a file's data only when
// that file or its volume is; the registry only when it is flushed.
struct Disk {
  bool tracking = false;
  std::map<std::string, Node, PathLess> names;  // as last committed, each with its size then
  std::map<uint64_t, std::string> data;          // a file's data as last flushed, by its id
  std::map<std::string, std::string, PathLess> registry;
  std::map<std::string, uint32_t, PathLess> registryNumbers;
  std::set<std::string, PathLess> registryKeys;
};

struct World {
  std::map<std::string, Node, PathLess> nodes;  // absolute paths; roots are "C:\"
  Disk disk;                                    // what a power cut leaves
  std::map<char, Drive> drives;                 // upper-case drive letters
  std::string currentDirectory;
  std::string modulePath;
  std::map<int, std::string> specialFolders;  // CSIDL -> path as the shell gives it
  bool diskFull = false;                      // every write stores nothing and fails
  uint32_t lastError = 0;                     // the last error code a failing call left
  uint32_t clock = 0;                         // milliseconds; Pause moves it on
  std::function<void()> clockHook;            // called whenever Pause moved the clock
  std::string tempFolder;                     // as GetTempPathA gives it
  std::map<std::string, std::string, PathLess> registry;  // "KEY\\value" -> string data
  std::map<std::string, uint32_t, PathLess> registryNumbers;  // "KEY\\value" -> REG_DWORD data
  std::set<std::string, PathLess> registryKeys;  // keys made or given, with or without values
  std::set<std::string, PathLess> privateRegistryKeys;  // keys only administrators may read
  uint32_t registryWriteError = 0;  // every registry write and delete fails with it (0: none)
  std::string registryFailingKey;   // when set, only writes below this key fail
  bool comFails = false;                      // InitializeCom fails
  bool criticalErrorBoxesSuppressed = false;  // SuppressCriticalErrorBoxes was called
  std::string parentConsole;                  // what WriteToParentConsole wrote
  std::vector<std::string> mutexes;           // names that exist, made by us or by others
  std::vector<std::string> removedAtRestart;  // what RemoveAtRestart was given, in order

  std::vector<std::string> calls;  // "Operation argument..." in call order
  // Called with each call of the disk and of starting programs as it is made,
  // before it takes effect: a test's other user acting between two of ours.
  std::function<void(const std::string& call)> afterCall;

  std::string systemFolder;   // GetSystemDirectoryA
  std::string windowsFolder;  // GetSystemWindowsDirectoryA
  unsigned char nextRandomByte = 0;  // RandomBytes gives 0, 1, 2, ... from Reset on
  // MachineEnvironment's "NAME=value" texts, in Windows' order; none: it fails.
  std::vector<std::string> machineEnvironment;
  int elevationType = 2;      // TokenElevationType: elevated with a split token
  bool redirectionTrust = true;        // SetProcessMitigationPolicy knows the policy
  bool dllDirectoriesAvailable = true; // kernel32 has SetDefaultDllDirectories
  bool desktopShell = true;            // a desktop shell runs and answers OpenAsDesktopUser
  bool shellIsOurOwnAccount = false;   // it runs as our account with our elevation
  std::vector<std::string> openedAsUser;  // "path in directory" by the desktop shell

  std::deque<int> messageBoxAnswers;  // Windows results, taken in turn; 0 when empty
  std::vector<MessageBoxRecord> messageBoxes;
  std::function<void()> messageBoxShown;  // runs while a box is up, before it is answered
  bool progressWindowOpens = true;        // OpenProgressWindow can make its window

  std::map<std::string, ProgramEffect, PathLess> programEffects;  // by program path
  // What a started program without an effect of its own does, given its
  // file; it may set the program's exit code.
  std::function<void(const std::string& program, const std::string& commandLine)> otherPrograms;
  std::map<std::string, uint32_t, PathLess> programExitCodes;     // by program path; else 0
  std::map<std::string, uint32_t, PathLess> programStartErrors;   // programs that cannot start
  std::vector<ProcessRecord> processes;
  bool threadStartFails = false;  // StartThread creates no thread (error 8)
  bool threadBodySkipped = false; // StartThread succeeds but the body never runs
  std::vector<std::string> openedDocuments;
  std::deque<std::string> browseAnswers;  // folders the browser returns in turn; "" cancels

  bool userIsAdmin = true;                // the service manager grants full access
  std::map<std::string, Service> services;  // by key name
  int openServiceHandles = 0;             // opened and not yet closed

  std::map<std::string, ComClass, PathLess> comClasses;  // by "{CLSID}" text or ProgID
  int liveComObjects = 0;                 // created and not yet released
  std::vector<std::string> classIdTexts;  // what each fake class id stands for

  WindowRecord window;
  std::map<int, std::string> resources;  // RCDATA by id
};

// The one world that the platform functions work on.
World& TheWorld();

// A fresh world: drive C (100 GiB, 50 GiB free) with C:\Setup holding
// C:\Setup\CorvaneSetup.exe as module and current directory, C:\Program Files,
// C:\windows (with Temp) and C:\windows\system32 (with cmd.exe and
// regsvr32.exe), the user's desktop, the all-users desktop and
// the all-users programs folder, each known as its special folder.
void Reset();

// Turns a path into the absolute key of the fake disk the way Windows resolves
// it against the current directory: "" when it names nothing ("" or "\\server").
std::string Resolve(const std::string& path);

// The full path of path as its text says, following no link (what
// GetFullPathNameA gives): "" when it names nothing.
std::string ResolveText(const std::string& path);

// True for the key of a drive root ("C:\") or a share ("\\server\share\").
bool IsRoot(const std::string& key);

// The key of the folder holding key, or "" for a root.
std::string ParentOf(const std::string& key);

// Gives a node made at key the othersMayWrite of its folder, as a new file's
// descriptor inherits from its folder.
void InheritFromFolder(const std::string& key, Node* node);

// Adds a folder and all its missing parents.
void AddDirectory(const std::string& path);

// Adds or replaces a file (parents are created).
void AddFile(const std::string& path, const std::string& data, uint32_t attributes = 0x20);

// The node at path, or null.
Node* Find(const std::string& path);

// Runs the work that other threads posted to the window's thread, in order.
// Returns false when there was none.
bool PumpWindowThread();

// Records call and lets the test's afterCall act (not while it is acting).
void Note(const std::string& call);

// What another user without administrator rights can do to the disk, by the
// rules that descriptors, labels and open handles set. Each is true when it
// worked. Writes: creates a file in a folder that lets others add entries,
// or overwrites a file that others may change and nobody holds open.
bool OtherUserWrites(const std::string& path, const std::string& data);

// Deletes a file or empty folder that others may change and that nobody holds.
bool OtherUserDeletes(const std::string& path);

// Makes path a junction to target: a new one in a folder that lets others add
// entries, or an empty folder that others may change turned into one.
bool OtherUserLinks(const std::string& path, const std::string& target);

// Renames a file or folder (with what it holds) that others may change and
// that nobody holds, to a new name in a folder that lets others add entries.
bool OtherUserRenames(const std::string& path, const std::string& newPath);

// Power cuts. From now on, tracks what reaches the disk; all there is now
// has.
void TrackDurability();

// What of the names and descriptors written since the last commit a power
// cut leaves: none, or all of them (the file system's log may have been
// written at any moment). Unflushed data is lost either way: a file holds
// what it held when last flushed, and zero bytes up to the size its name
// was committed with.
enum class PowerCut { kNamesLost, kNamesKept };

// Cuts the power: the disk and the registry become what reached them, and
// tracking ends.
void CutPower(PowerCut cut);

// Commits the names and descriptors; with data, also the data of every file
// on the drive whose letter it is ('*': every drive; 0: none).
void CommitToDisk(char data);

// Commits the names and descriptors and the data of the file at key.
void CommitFile(const std::string& key);

// Commits the registry.
void CommitRegistry();

// The calls recorded so far whose text starts with prefix.
std::vector<std::string> CallsStartingWith(const std::string& prefix);

}  // namespace fake
