/*
 * Implements the platform file functions over the fake world's in-memory disk, a PathLess map from
 * resolved absolute keys to Nodes. Each function resolves its path with fake::Resolve and checks
 * the node's flags (open handles, other-process holds, running image, HoldPath holds, read-only,
 * denyCreate). It checks them in a fixed order, so a test sees one Windows error code in
 * lastError. Handles are heap OpenFile objects carrying a key and a position. Opening one sets the
 * node's readers, writer or holds; CloseFile clears it, so a file stays undeletable and
 * unrenamable until its handles close. Flushes pass on to the durability tracking through
 * CommitFile and CommitToDisk.
 */
#include "platform/files.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

using fake::Node;
using fake::TheWorld;

using fake::OpenFile;

// Goes through Note, so a test's afterCall may change the disk after the call is recorded but
// before the function below looks at it.
void Record(const std::string& call) { fake::Note(call); }

// Callers must pass an already resolved key; the map's PathLess order makes the lookup
// case-insensitive, and a missing key gives null.
Node* NodeAt(const std::string& key) {
  auto it = TheWorld().nodes.find(key);
  return it == TheWorld().nodes.end() ? nullptr : &it->second;
}

// The node of the folder that would hold key, when it is a folder.
Node* ParentFolder(const std::string& key) {
  // Null both when the parent is missing and when it is a file, which callers report as path not
  // found (3).
  Node* parent = NodeAt(fake::ParentOf(key));
  return parent && parent->directory ? parent : nullptr;
}

// Counts our own read and write handles, another process's hold and a running image, but not
// HoldPath holds, which Held checks so that callers can block deletion without blocking writes.
bool InUse(const Node& node) {
  return node.heldByOtherProcess || node.runningImage || node.writer || node.readers > 0;
}

// A held file or folder can be neither deleted nor renamed.
bool Held(const Node& node) { return node.holds > 0; }

// Windows error codes the fake's failures leave behind.
constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kSharingViolation = 32,
                   kFileExists = 80, kDiskFull = 112, kAlreadyExists = 183;

// Leaves code as the last error; always false.
bool Fail(uint32_t code) {
  TheWorld().lastError = code;
  return false;
}

// Leaves code as the last error; always null.
FileHandle FailOpen(uint32_t code) {
  TheWorld().lastError = code;
  return nullptr;
}

}  // namespace

// The node's attributes are returned as stored. For a missing node, C:\Setup\none.txt gives 2
// because C:\Setup is a folder, while C:\None\x.txt gives 3.
uint32_t GetAttributes(const char* path) {
  Record(std::string("GetAttributes ") + path);
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (node) return node->attributes;
  // As Windows tells them apart: the name is missing, or a folder above it.
  TheWorld().lastError = ParentFolder(key) ? kFileNotFound : kPathNotFound;
  return kInvalidAttributes;
}

// Leaves lastError untouched when nothing is there; a folder keeps its directory bit whatever
// attributes are given.
bool SetAttributes(const char* path, uint32_t attributes) {
  Record(std::string("SetAttributes ") + path);
  Node* node = NodeAt(fake::Resolve(path));
  if (!node) return false;
  node->attributes = node->directory ? (attributes | kAttributeDirectory) : attributes;
  return true;
}

// Checks in order: empty or root (5), existing name of either kind (183), missing parent (3),
// parent refusing creation (5). The folder inherits its parent's othersMayWrite.
bool MakeDirectory(const char* path) {
  Record(std::string("MakeDirectory ") + path);
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key)) return Fail(kAccessDenied);
  if (NodeAt(key)) return Fail(kAlreadyExists);
  if (!ParentFolder(key)) return Fail(kPathNotFound);
  if (ParentFolder(key)->denyCreate) return Fail(kAccessDenied);
  Node& node = TheWorld().nodes[key];
  node.directory = true;
  node.attributes = kAttributeDirectory;
  fake::InheritFromFolder(key, &node);
  return true;
}

// Missing, file, root or non-empty folder fail without setting lastError. Being held or being the
// current directory gives 32. Emptiness is found by scanning every node for one whose parent is
// key.
bool RemoveEmptyDirectory(const char* path) {
  Record(std::string("RemoveEmptyDirectory ") + path);
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (!node || !node->directory || fake::IsRoot(key)) return false;
  if (Held(*node)) return Fail(kSharingViolation);
  // A process's current directory is in use.
  if (fake::Resolve(TheWorld().currentDirectory) == key) return Fail(kSharingViolation);
  for (const auto& entry : TheWorld().nodes) {
    if (fake::ParentOf(entry.first) == key) return false;
  }
  TheWorld().nodes.erase(key);
  return true;
}

// Folders, read-only files and running images are refused (5) before any handle or hold is looked
// at (32).
bool RemoveFile(const char* path) {
  Record(std::string("RemoveFile ") + path);
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (!node) return Fail(kFileNotFound);
  if (node->directory || (node->attributes & kAttributeReadOnly) || node->runningImage) return Fail(kAccessDenied);
  if (InUse(*node) || Held(*node)) return Fail(kSharingViolation);
  TheWorld().nodes.erase(key);
  return true;
}

// Readers do not block the source; only a writer or another process does. A full disk is reported
// only once every permission check has passed. The target is a fresh Node, so it gets a new id
// even when replacing, and fields other than data, attributes and descriptor start as made.
bool CopyFileReplacing(const char* from, const char* to) {
  Record(std::string("CopyFile ") + from + " -> " + to);
  Node* source = NodeAt(fake::Resolve(from));
  std::string target = fake::Resolve(to);
  if (!source || source->directory) return Fail(kFileNotFound);
  if (source->heldByOtherProcess || source->writer) return Fail(kSharingViolation);
  if (target.empty() || !ParentFolder(target)) return Fail(kPathNotFound);
  Node* existing = NodeAt(target);
  if (existing && (existing->directory || (existing->attributes & kAttributeReadOnly))) {
    return Fail(kAccessDenied);
  }
  if (existing && InUse(*existing)) return Fail(kSharingViolation);
  if (!existing && ParentFolder(target)->denyCreate) return Fail(kAccessDenied);
  if (TheWorld().diskFull) return Fail(kDiskFull);
  Node copy;
  copy.data = source->data;
  copy.attributes = source->attributes;
  // A replaced file keeps its own descriptor; a new one inherits its folder's.
  if (existing) {
    copy.ownerTrusted = existing->ownerTrusted;
    copy.othersMayWrite = existing->othersMayWrite;
  } else {
    fake::InheritFromFolder(target, &copy);
  }
  TheWorld().nodes[target] = copy;
  return true;
}

// A drive root is a node but reports false here.
bool Exists(const char* path) {
  Record(std::string("Exists ") + path);
  std::string key = fake::Resolve(path);
  return !key.empty() && !fake::IsRoot(key) && NodeAt(key) != nullptr;
}

namespace {

// An empty file at key, open for writing by us. A file made anew inherits
// its folder's descriptor; a truncated one keeps its own.
FileHandle NewFileForWriting(const std::string& key) {
  // The old node's descriptor is copied out first because the reset below wipes it; the fresh Node
  // gives empty data, archive attributes and a new id. The caller owns the OpenFile until
  // CloseFile deletes it.
  Node* existing = NodeAt(key);
  Node kept = existing ? *existing : Node();
  Node& node = TheWorld().nodes[key];
  node = Node();
  if (existing) {
    node.ownerTrusted = kept.ownerTrusted;
    node.othersMayWrite = kept.othersMayWrite;
  } else {
    fake::InheritFromFolder(key, &node);
  }
  node.writer = true;
  OpenFile* file = new OpenFile;
  file->key = key;
  file->write = true;
  return file;
}

}  // namespace

// Existing read-only, hidden or system files and folders are refused with 5, open ones with 32;
// otherwise the file is emptied and opened.
FileHandle CreateForWrite(const char* path) {
  Record(std::string("CreateForWrite ") + path);
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key) || !ParentFolder(key)) return FailOpen(kPathNotFound);
  Node* existing = NodeAt(key);
  const uint32_t kRefused = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;
  if (existing && (existing->directory || (existing->attributes & kRefused))) {
    return FailOpen(kAccessDenied);
  }
  if (existing && InUse(*existing)) return FailOpen(kSharingViolation);
  if (!existing && ParentFolder(key)->denyCreate) return FailOpen(kAccessDenied);
  return NewFileForWriting(key);
}

// Any existing node, file or folder, gives 80; nothing is ever truncated.
FileHandle CreateNewShared(const char* path) {
  Record(std::string("CreateNewShared ") + path);
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key) || !ParentFolder(key)) return FailOpen(kPathNotFound);
  if (NodeAt(key)) return FailOpen(kFileExists);
  if (ParentFolder(key)->denyCreate) return FailOpen(kAccessDenied);
  return NewFileForWriting(key);
}

// Unlike CreateForWrite, keeps the data and id and starts at position 0, so writes overwrite from
// the start. Folders, reparse points and files with hard links are refused with 5.
FileHandle OpenExistingForUpdate(const char* path) {
  Record(std::string("OpenExistingForUpdate ") + path);
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (!node) return FailOpen(ParentFolder(key) ? kFileNotFound : kPathNotFound);
  if (node->directory || (node->attributes & kAttributeReparsePoint) || node->links != 1) {
    return FailOpen(kAccessDenied);
  }
  if (node->attributes & kAttributeReadOnly) return FailOpen(kAccessDenied);
  if (InUse(*node)) return FailOpen(kSharingViolation);
  node->writer = true;
  OpenFile* file = new OpenFile;
  file->key = key;
  file->write = true;
  return file;
}

// Not recorded; follows no link.
Text FullPath(const char* path) { return Text(fake::ResolveText(path).c_str()); }

// Not recorded; a folder or a missing path both leave 2.
bool FileSize(const char* path, uint64_t* size) {
  Node* node = NodeAt(fake::Resolve(path));
  if (!node || node->directory) return Fail(kFileNotFound);
  *size = node->data.size();
  return true;
}

// Any number of readers may share a file, and a running image can be read; a writer of ours or
// another process blocks it.
FileHandle OpenForRead(const char* path) {
  Record(std::string("OpenForRead ") + path);
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (!node || node->directory) return FailOpen(kFileNotFound);
  if (node->writer || node->heldByOtherProcess) return FailOpen(kSharingViolation);
  node->readers++;
  OpenFile* file = new OpenFile;
  file->key = key;
  return file;
}

// Free space is charged only when the key's first character names a drive. With 100 bytes free, a
// 250-byte write stores 100, succeeds with written 100 and leaves 0 free; the next one stores
// nothing and fails with 112. A write at position 10 of a 4-byte file pads bytes 4 to 9 with
// zeros.
bool WriteToFile(FileHandle handle, const void* data, uint32_t size, uint32_t* written) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  Record("WriteToFile " + file->key + " " + std::to_string(size));
  *written = 0;
  Node* node = NodeAt(file->key);
  if (!node || !file->write) return Fail(kAccessDenied);
  if (TheWorld().diskFull) return Fail(kDiskFull);
  uint32_t count = size;
  auto drive = TheWorld().drives.find(file->key[0]);
  if (drive != TheWorld().drives.end()) {
    // A nearly full drive takes what fits and reports success with a short
    // count, as Windows does for a large write.
    if (drive->second.freeBytes < count) count = static_cast<uint32_t>(drive->second.freeBytes);
    drive->second.freeBytes -= count;
    if (count == 0 && size > 0) return Fail(kDiskFull);
  }
  const char* bytes = static_cast<const char*>(data);
  if (file->position == node->data.size()) {
    node->data.append(bytes, count);  // the usual case: writing at the end
  } else {
    if (node->data.size() < file->position + count) node->data.resize(file->position + count);
    node->data.replace(file->position, count, bytes, count);
  }
  file->position += count;
  *written = count;
  return true;
}

// Not recorded. Reading at or past the end succeeds with 0 bytes, as at end of file; a vanished
// node fails without setting lastError.
bool ReadFromFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* read) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  *read = 0;
  Node* node = NodeAt(file->key);
  if (!node) return false;
  if (file->position < node->data.size()) {
    uint64_t left = node->data.size() - file->position;
    uint32_t count = left < size ? static_cast<uint32_t>(left) : size;
    node->data.copy(static_cast<char*>(buffer), count, file->position);
    file->position += count;
    *read = count;
  }
  return true;
}

// Origin 0 is the start, 1 the position, 2 the end; any other fails. From position 5, origin 1
// with offset -7 gives -2, so it fails and the position stays 5. Seeking past the end is allowed.
bool SeekFile(FileHandle handle, int64_t offset, int origin, uint64_t* position) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  Node* node = NodeAt(file->key);
  if (!node) return false;
  int64_t base = origin == 0 ? 0
                 : origin == 1 ? static_cast<int64_t>(file->position)
                 : origin == 2 ? static_cast<int64_t>(node->data.size())
                               : -1;
  if (base < 0 || base + offset < 0) return false;
  file->position = static_cast<uint64_t>(base + offset);
  if (position) *position = file->position;
  return true;
}

// CommitFile commits the names and descriptors together with this file's data.
bool FlushFile(FileHandle handle) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  Record("FlushFile " + file->key);
  if (!NodeAt(file->key)) return Fail(6);  // ERROR_INVALID_HANDLE
  fake::CommitFile(file->key);
  return true;
}

// Only an existing root is accepted; its drive letter selects the files whose data CommitToDisk
// commits.
bool FlushVolume(const char* root) {
  Record(std::string("FlushVolume ") + root);
  std::string key = fake::Resolve(root);
  if (!fake::IsRoot(key) || !NodeAt(key)) return Fail(kPathNotFound);
  fake::CommitToDisk(key[0]);
  return true;
}

// Undoes just what this handle set: one hold, the single writer flag, or one reader. If the key
// names no node any more, only the handle is freed. Always true.
bool CloseFile(FileHandle handle) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  Record("CloseFile " + file->key);
  if (Node* node = NodeAt(file->key)) {
    if (file->hold) {
      if (node->holds > 0) node->holds--;
    } else if (file->write) {
      node->writer = false;
    } else if (node->readers > 0) {
      node->readers--;
    }
  }
  delete file;
  return true;
}

// Bytes are shifted down to KiB, so 50 GiB free gives 52428800. The drive map is keyed by
// upper-case letters, so the root must use one or -1 comes back.
int32_t DiskSpaceKilobytes(const char* root, bool total) {
  Record(std::string("DiskSpaceKilobytes ") + root + (total ? " total" : " free"));
  auto drive = TheWorld().drives.find(root[0]);
  if (drive == TheWorld().drives.end()) return -1;
  uint64_t bytes = total ? drive->second.totalBytes : drive->second.freeBytes;
  return static_cast<int32_t>(static_cast<uint32_t>(bytes >> 10));
}

bool ListFolder(const char* folder, FolderVisitor visit, void* context) {
  Record(std::string("ListFolder ") + folder);
  auto found = TheWorld().nodes.find(fake::Resolve(folder));
  if (found == TheWorld().nodes.end() || !found->second.directory) return false;
  const std::string key = found->first;  // the disk's own spelling
  // The entries are taken first, so that the visitor may delete them, as it
  // may during a real folder search.
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (const auto& entry : TheWorld().nodes) {
    if (entry.first == key || fake::ParentOf(entry.first) != key) continue;
    size_t start = key.back() == '\\' ? key.size() : key.size() + 1;
    entries.emplace_back(entry.first.substr(start), entry.second.attributes);
  }
  for (const auto& entry : entries) visit(entry.first.c_str(), entry.second, context);
  return true;
}

// Moves one file node with its id, so a rename keeps the id; folders are refused. Any open handle
// or hold blocks it, a running image does not. An existing target of either kind gives 183, and
// different first characters of the two keys give 17.
bool MoveWithoutCopy(const char* from, const char* to) {
  Record(std::string("MoveWithoutCopy ") + from + " -> " + to);
  std::string source = fake::Resolve(from);
  std::string target = fake::Resolve(to);
  Node* node = NodeAt(source);
  if (!node || node->directory) return Fail(kFileNotFound);
  // Open without delete sharing (held by a program, or by a handle of ours):
  // it cannot be renamed. A running program's own file can.
  if (node->heldByOtherProcess || node->writer || node->readers > 0 || Held(*node)) {
    return Fail(kSharingViolation);
  }
  if (target.empty() || !ParentFolder(target)) return Fail(kPathNotFound);
  if (NodeAt(target)) return Fail(kAlreadyExists);
  if (source[0] != target[0]) return Fail(17);  // ERROR_NOT_SAME_DEVICE
  if (ParentFolder(target)->denyCreate) return Fail(kAccessDenied);
  Node moved = *node;
  TheWorld().nodes.erase(source);
  TheWorld().nodes[target] = moved;
  return true;
}

// The node stays; only its key is appended to removedAtRestart, in call order.
bool RemoveAtRestart(const char* path) {
  Record(std::string("RemoveAtRestart ") + path);
  if (!NodeAt(fake::Resolve(path))) return Fail(kFileNotFound);
  TheWorld().removedAtRestart.push_back(fake::Resolve(path));
  return true;
}

// Clears programs first; only another process's hold counts, not our handles or a running image,
// and then heldBy is handed back.
bool FileInUse(const char* path, Text* programs) {
  Record(std::string("FileInUse ") + path);
  Node* node = NodeAt(fake::Resolve(path));
  *programs = Text();
  if (!node || !node->heldByOtherProcess) return false;
  *programs = Text(node->heldBy.c_str());
  return true;
}

}  // namespace platform
