#include "platform/fake/fake.h"

namespace fake {

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// Splits at "\" and "/" by character, dropping empty pieces.
std::vector<std::string> Pieces(const std::string& s) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsLead(s[i]) && i + 1 < s.size()) {
      piece += s[i];
      piece += s[++i];
    } else if (s[i] == '\\' || s[i] == '/') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += s[i];
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// The key a link at key leads to, followed again while it leads to a link;
// key itself when it is no link.
std::string FollowLinks(std::string key) {
  for (int depth = 0; depth < 8; ++depth) {
    auto it = TheWorld().nodes.find(key);
    if (it == TheWorld().nodes.end() || it->second.linkTarget.empty()) return key;
    key = Resolve(it->second.linkTarget);
  }
  return key;
}

// Whether Join follows links; off while ResolveText resolves.
bool followingLinks = true;

// Joins a root ("C:\" or "\\server\share\") and pieces, applying "." and
// "..". Like Windows, it follows a link at every level but the last.
std::string Join(const std::string& root, const std::vector<std::string>& pieces) {
  std::vector<std::string> kept;
  for (const std::string& p : pieces) {
    if (p == ".") continue;
    if (p == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(p);
  }
  // A root ends with its separator; a piece may end with a double-byte
  // character whose second byte is 0x5C, so the need is kept, not looked at.
  std::string out = root;
  bool separatorNeeded = false;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (separatorNeeded) out += '\\';
    out += kept[i];
    separatorNeeded = true;
    if (i + 1 < kept.size() && followingLinks) {
      out = FollowLinks(out);
      separatorNeeded = !IsRoot(out);
    }
  }
  return out;
}

}  // namespace

bool PathLess::operator()(const std::string& a, const std::string& b) const {
  size_t i = 0;
  while (i < a.size() && i < b.size()) {
    bool lead = IsLead(a[i]) && IsLead(b[i]);
    char x = lead ? a[i] : FoldAscii(a[i]);
    char y = lead ? b[i] : FoldAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    if (lead && i + 1 < a.size() && i + 1 < b.size()) {
      if (a[i + 1] != b[i + 1]) {
        return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[i + 1]);
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return a.size() < b.size();
}

World& TheWorld() {
  static World world;
  return world;
}

std::string Resolve(const std::string& path) {
  World& w = TheWorld();
  if (path.empty()) return "";
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    std::vector<std::string> pieces = Pieces(path);
    if (pieces.size() < 2) return "";  // a server without a share names nothing
    std::string root = "\\\\" + pieces[0] + "\\" + pieces[1] + "\\";
    return Join(root, std::vector<std::string>(pieces.begin() + 2, pieces.end()));
  }
  bool hasDrive = path.size() >= 2 && path[1] == ':' && !IsLead(path[0]);
  if (hasDrive) {
    char letter = FoldAscii(path[0]);
    std::string root = std::string(1, letter) + ":\\";
    std::string rest = path.substr(2);
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return Join(root, Pieces(rest));
    // "C:" and "C:name" are relative to the current directory when it is on
    // that drive, else to the drive's root.
    std::string base = root;
    if (!w.currentDirectory.empty() && FoldAscii(w.currentDirectory[0]) == letter) {
      base = w.currentDirectory;
    }
    std::vector<std::string> pieces = Pieces(base.substr(2));
    for (const std::string& p : Pieces(rest)) pieces.push_back(p);
    return Join(root, pieces);
  }
  std::string current = w.currentDirectory.empty() ? std::string("C:\\") : w.currentDirectory;
  std::string root = current.substr(0, 2) + "\\";
  if (path[0] == '\\' || path[0] == '/') return Join(root, Pieces(path));
  std::vector<std::string> pieces = Pieces(current.substr(2));
  for (const std::string& p : Pieces(path)) pieces.push_back(p);
  return Join(root, pieces);
}

std::string ResolveText(const std::string& path) {
  followingLinks = false;
  std::string key = Resolve(path);
  followingLinks = true;
  return key;
}

bool IsRoot(const std::string& key) {
  if (key.size() == 3 && key[1] == ':' && key[2] == '\\') return true;
  if (key.size() < 3 || key[0] != '\\' || key[1] != '\\' || key.back() != '\\') return false;
  return Pieces(key).size() == 2;  // "\\server\share\"
}

namespace {

std::string Parent(const std::string& key) {
  size_t cut = std::string::npos;
  for (size_t i = 0; i < key.size(); ++i) {
    if (IsLead(key[i]) && i + 1 < key.size()) {
      ++i;
    } else if (key[i] == '\\') {
      cut = i;
    }
  }
  if (cut == std::string::npos || IsRoot(key)) return "";
  // Roots keep their separator: the parent of "C:\A" is "C:\".
  std::string parent = key.substr(0, cut + 1);
  if (IsRoot(parent)) return parent;
  return key.substr(0, cut);
}

}  // namespace

void InheritFromFolder(const std::string& key, Node* node) {
  auto parent = TheWorld().nodes.find(Parent(key));
  if (parent == TheWorld().nodes.end()) return;
  node->othersMayWrite = parent->second.othersMayWrite;
  node->othersAddFilesOnly = parent->second.othersAddFilesOnly;
}

void AddDirectory(const std::string& path) {
  std::string key = Resolve(path);
  if (key.empty()) return;
  std::vector<std::string> chain;
  for (std::string k = key; !k.empty() && !TheWorld().nodes.count(k); k = Parent(k)) {
    chain.push_back(k);
    if (IsRoot(k)) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Node& node = TheWorld().nodes[*it];
    node.directory = true;
    node.attributes = 0x10;
    InheritFromFolder(*it, &node);
  }
}

void AddFile(const std::string& path, const std::string& data, uint32_t attributes) {
  std::string key = Resolve(path);
  AddDirectory(Parent(key));
  Node& node = TheWorld().nodes[key];
  node = Node();
  node.data = data;
  node.attributes = attributes;
  InheritFromFolder(key, &node);
}

Node* Find(const std::string& path) {
  std::string key = Resolve(path);
  if (key.empty()) return nullptr;
  auto it = TheWorld().nodes.find(key);
  return it == TheWorld().nodes.end() ? nullptr : &it->second;
}

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : TheWorld().calls) {
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  }
  return out;
}

std::string ParentOf(const std::string& key) { return Parent(key); }

void Note(const std::string& call) {
  World& w = TheWorld();
  w.calls.push_back(call);
  static bool acting = false;
  if (!w.afterCall || acting) return;
  // The test's hook may throw (the process stopped right there).
  struct Acting {
    Acting() { acting = true; }
    ~Acting() { acting = false; }
  } during;
  w.afterCall(call);
}

namespace {

// A folder whose high label with no-write-up keeps other users out.
bool LabelKeepsOthersOut(const Node& node) {
  return node.label.present && node.label.level >= platform::kIntegrityHigh &&
         (node.label.policy & platform::kLabelNoWriteUp);
}

// True when another user may add an entry to the folder at key: a file, or
// with folder also a folder or a link.
bool OthersMayAddTo(const std::string& key, bool folder = true) {
  auto it = TheWorld().nodes.find(key);
  return it != TheWorld().nodes.end() && it->second.directory && it->second.othersMayWrite &&
         !LabelKeepsOthersOut(it->second) && !(folder && it->second.othersAddFilesOnly);
}

// True when another user may rename or delete the node (its folder lets
// nobody else delete what it holds): it lets others change it, no label keeps
// them out, and a folder lets them do more than add files.
bool OthersMayRemove(const Node& node) {
  return node.othersMayWrite && !LabelKeepsOthersOut(node) &&
         !(node.directory && node.othersAddFilesOnly);
}

bool HasEntries(const std::string& key) {
  for (const auto& entry : TheWorld().nodes) {
    if (entry.first != key && Parent(entry.first) == key) return true;
  }
  return false;
}

// Open handles that keep others from writing: ours, or another program's.
bool OpenAgainstWriters(const Node& node) {
  return node.writer || node.readers > 0 || node.heldByOtherProcess;
}

}  // namespace

bool OtherUserWrites(const std::string& path, const std::string& data) {
  std::string key = Resolve(path);
  auto it = TheWorld().nodes.find(key);
  if (it == TheWorld().nodes.end()) {
    if (key.empty() || !OthersMayAddTo(Parent(key), false)) return false;
    Node& node = TheWorld().nodes[key];
    node.data = data;
    node.ownerTrusted = false;
    node.othersMayWrite = true;
    return true;
  }
  Node& node = it->second;
  if (node.directory || !node.linkTarget.empty() || !node.othersMayWrite ||
      OpenAgainstWriters(node)) {
    return false;
  }
  node.data = data;
  return true;
}

bool OtherUserDeletes(const std::string& path) {
  std::string key = Resolve(path);
  auto it = TheWorld().nodes.find(key);
  if (it == TheWorld().nodes.end() || IsRoot(key)) return false;
  const Node& node = it->second;
  if (!OthersMayRemove(node) || node.holds > 0 || OpenAgainstWriters(node) ||
      (node.directory && HasEntries(key))) {
    return false;
  }
  TheWorld().nodes.erase(it);
  return true;
}

bool OtherUserLinks(const std::string& path, const std::string& target) {
  std::string key = Resolve(path);
  auto it = TheWorld().nodes.find(key);
  if (it == TheWorld().nodes.end()) {
    if (key.empty() || !OthersMayAddTo(Parent(key))) return false;
    Node& node = TheWorld().nodes[key];
    node.directory = true;
    node.ownerTrusted = false;
    node.othersMayWrite = true;
    node.attributes = 0x10 | 0x400;
    node.linkTarget = target;
    return true;
  }
  // An existing folder becomes a junction only while it is empty, and the
  // one who makes it must be allowed to change it. Holding it does not stop
  // this: a hold shares writing.
  Node& node = it->second;
  if (!node.directory || !OthersMayRemove(node) || HasEntries(key)) {
    return false;
  }
  node.attributes |= 0x400;
  node.linkTarget = target;
  return true;
}

bool PumpWindowThread() {
  WindowRecord& window = TheWorld().window;
  bool ran = false;
  for (;;) {
    std::pair<void (*)(void*), void*> work;
    {
      std::lock_guard<std::mutex> lock(window.lock);
      if (window.posted.empty()) return ran;
      work = window.posted.front();
      window.posted.pop_front();
    }
    work.first(work.second);
    ran = true;
  }
}

uint64_t NewNodeId() {
  static uint64_t last = 0;
  return ++last;
}

void TrackDurability() {
  World& w = TheWorld();
  w.disk = Disk();
  w.disk.tracking = true;
  CommitToDisk('*');
  CommitRegistry();
}

void CommitToDisk(char data) {
  World& w = TheWorld();
  if (!w.disk.tracking) return;
  w.disk.names = w.nodes;
  for (const auto& node : w.nodes) {
    if (!node.second.directory && (data == '*' || node.first[0] == data)) {
      w.disk.data[node.second.id] = node.second.data;
    }
  }
}

void CommitFile(const std::string& key) {
  World& w = TheWorld();
  if (!w.disk.tracking) return;
  w.disk.names = w.nodes;
  auto found = w.nodes.find(key);
  if (found != w.nodes.end()) w.disk.data[found->second.id] = found->second.data;
}

void CommitRegistry() {
  World& w = TheWorld();
  if (!w.disk.tracking) return;
  w.disk.registry = w.registry;
  w.disk.registryNumbers = w.registryNumbers;
  w.disk.registryKeys = w.registryKeys;
}

void CutPower(PowerCut cut) {
  World& w = TheWorld();
  if (!w.disk.tracking) return;
  if (cut == PowerCut::kNamesLost) w.nodes = w.disk.names;
  for (auto& node : w.nodes) {
    if (node.second.directory) continue;
    auto flushed = w.disk.data.find(node.second.id);
    std::string data = flushed == w.disk.data.end() ? std::string() : flushed->second;
    data.resize(node.second.data.size(), '\0');
    node.second.data = data;
  }
  w.registry = w.disk.registry;
  w.registryNumbers = w.disk.registryNumbers;
  w.registryKeys = w.disk.registryKeys;
  for (auto it = w.privateRegistryKeys.begin(); it != w.privateRegistryKeys.end();) {
    it = w.registryKeys.count(*it) ? std::next(it) : w.privateRegistryKeys.erase(it);
  }
  w.disk = Disk();
}

void Reset() {
  World& w = TheWorld();
  w.nodes.clear();
  w.disk = Disk();
  w.drives.clear();
  w.specialFolders.clear();
  w.diskFull = false;
  w.lastError = 0;
  w.clock = 0;
  w.clockHook = nullptr;
  w.tempFolder = "C:\\users\\user\\Temp\\";
  w.registry.clear();
  w.registryNumbers.clear();
  w.registryKeys.clear();
  w.privateRegistryKeys.clear();
  w.registryWriteError = 0;
  w.registryFailingKey.clear();
  w.comFails = false;
  w.criticalErrorBoxesSuppressed = false;
  w.parentConsole.clear();
  w.mutexes.clear();
  w.removedAtRestart.clear();
  w.messageBoxShown = nullptr;
  w.programExitCodes.clear();
  w.programStartErrors.clear();
  w.calls.clear();
  w.messageBoxAnswers.clear();
  w.messageBoxes.clear();
  w.programEffects.clear();
  w.otherPrograms = nullptr;
  w.processes.clear();
  w.threadStartFails = false;
  w.threadBodySkipped = false;
  w.openedDocuments.clear();
  w.browseAnswers.clear();
  w.resources.clear();
  w.userIsAdmin = true;
  w.afterCall = nullptr;
  w.systemFolder = "C:\\windows\\system32";
  w.windowsFolder = "C:\\windows";
  w.nextRandomByte = 0;
  // What Windows gives a process of the system: the Session Manager's
  // variables (Path in its mixed case among them), then those it defines.
  w.machineEnvironment = {"ComSpec=C:\\windows\\system32\\cmd.exe",
                          "NUMBER_OF_PROCESSORS=2",
                          "OS=Windows_NT",
                          "Path=C:\\windows\\system32;C:\\windows;C:\\Tools\\bin",
                          "PATHEXT=.COM;.EXE;.BAT;.CMD;.VBS;.JS",
                          "PROCESSOR_ARCHITECTURE=AMD64",
                          "TEMP=C:\\windows\\TEMP",
                          "TMP=C:\\windows\\TEMP",
                          "USERNAME=SYSTEM",
                          "windir=C:\\windows",
                          "ALLUSERSPROFILE=C:\\ProgramData",
                          "ProgramData=C:\\ProgramData",
                          "COMPUTERNAME=MACHINE",
                          "ProgramFiles=C:\\Program Files",
                          "ProgramFiles(x86)=C:\\Program Files (x86)",
                          "CommonProgramFiles=C:\\Program Files\\Common Files",
                          "SystemDrive=C:",
                          "SystemRoot=C:\\windows",
                          "USERPROFILE=C:\\Users\\Default"};
  w.elevationType = 2;
  w.redirectionTrust = true;
  w.dllDirectoriesAvailable = true;
  w.desktopShell = true;
  w.shellIsOurOwnAccount = false;
  w.openedAsUser.clear();
  w.services.clear();
  w.openServiceHandles = 0;
  w.comClasses.clear();
  w.liveComObjects = 0;
  w.classIdTexts.clear();
  WindowRecord& window = w.window;
  window.failCreation = window.exists = window.shown = window.destructionRequested = false;
  window.quitCode = 0;
  window.duringLoop = nullptr;
  window.thread = std::thread::id();
  window.handler = nullptr;
  window.title.clear();
  window.controls.clear();
  window.posted.clear();
  w.drives['C'] = Drive{100ull << 30, 50ull << 30};
  w.currentDirectory = "C:\\Setup";
  w.modulePath = "C:\\Setup\\CorvaneSetup.exe";
  w.nodes["C:\\"].directory = true;
  w.nodes["C:\\"].attributes = 0x10;
  // Every user may make folders in a drive's root, and change what they make.
  w.nodes["C:\\"].othersMayWrite = true;
  AddFile(w.modulePath, "MZ");
  AddDirectory("C:\\Program Files");
  AddFile("C:\\windows\\system32\\cmd.exe", "MZ");
  AddFile("C:\\windows\\system32\\regsvr32.exe", "MZ");
  AddDirectory("C:\\windows\\Temp");  // every user may make files and folders here
  AddDirectory("C:\\users\\user\\Desktop");
  AddDirectory("C:\\Users\\Public\\Desktop");
  AddDirectory("C:\\users\\user\\Temp");
  AddDirectory("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  // Places that only administrators may change, and the user's own ones: the
  // installer lies in a folder of the user's, as a download folder would.
  for (const char* place : {"C:\\Program Files", "C:\\users", "C:\\windows", "C:\\windows\\system32",
                            "C:\\windows\\system32\\cmd.exe", "C:\\windows\\system32\\regsvr32.exe",
                            "C:\\ProgramData", "C:\\ProgramData\\Microsoft",
                            "C:\\ProgramData\\Microsoft\\Windows",
                            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu",
                            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
                            "C:\\Users\\Public", "C:\\Users\\Public\\Desktop"}) {
    w.nodes[place].othersMayWrite = false;
  }
  for (const char* place : {"C:\\Setup", "C:\\Setup\\CorvaneSetup.exe", "C:\\users\\user",
                            "C:\\users\\user\\Desktop", "C:\\users\\user\\Temp"}) {
    w.nodes[place].ownerTrusted = false;
    w.nodes[place].othersMayWrite = true;
  }
  w.specialFolders[0] = "C:\\users\\user\\Desktop";
  w.specialFolders[25] = "C:\\Users\\Public\\Desktop";
  w.specialFolders[23] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  w.specialFolders[37] = "C:\\windows\\system32";
  w.specialFolders[36] = "C:\\windows";
  AddDirectory("C:\\windows\\Temp");
  w.specialFolders[38] = "C:\\Program Files";
}

bool OtherUserRenames(const std::string& path, const std::string& newPath) {
  std::string key = Resolve(path);
  std::string to = Resolve(newPath);
  auto it = TheWorld().nodes.find(key);
  if (it == TheWorld().nodes.end() || IsRoot(key) || to.empty() || TheWorld().nodes.count(to)) {
    return false;
  }
  const Node& node = it->second;
  if (!OthersMayRemove(node) || node.holds > 0 || OpenAgainstWriters(node) ||
      !OthersMayAddTo(Parent(to), node.directory)) {
    return false;
  }
  // Whatever lies below it must be let alone by everybody: a held entry keeps
  // its folders' names too.
  std::string prefix = key + "\\";
  std::vector<std::string> moving = {key};
  for (const auto& entry : TheWorld().nodes) {
    std::string head = entry.first.substr(0, prefix.size());
    if (entry.first.size() > prefix.size() && !PathLess()(head, prefix) && !PathLess()(prefix, head)) {
      if (entry.second.holds > 0 || OpenAgainstWriters(entry.second)) return false;
      moving.push_back(entry.first);
    }
  }
  for (const std::string& from : moving) {
    Node moved = TheWorld().nodes[from];
    TheWorld().nodes.erase(from);
    TheWorld().nodes[to + from.substr(key.size())] = moved;
  }
  return true;
}

}  // namespace fake
