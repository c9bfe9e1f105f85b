#include "platform/held_files.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

using fake::Node;
using fake::OpenFile;
using fake::TheWorld;

constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kInvalidHandle = 6,
                   kSharingViolation = 32, kDirNotEmpty = 145;

Node* NodeAt(const std::string& key) {
  auto it = TheWorld().nodes.find(key);
  return it == TheWorld().nodes.end() ? nullptr : &it->second;
}

bool HasEntries(const std::string& key) {
  for (const auto& entry : TheWorld().nodes) {
    if (entry.first != key && fake::ParentOf(entry.first) == key) return true;
  }
  return false;
}

// A watched process of the fake: the one that waits has always outlived it.
int watched = 0;

}  // namespace

FileHandle OpenToRemove(const char* path) {
  fake::Note(std::string("OpenToRemove ") + path);
  // Every level but the last is followed, as Windows does; the last is the
  // link itself when it is one.
  std::string key = fake::Resolve(path);
  Node* node = key.empty() ? nullptr : NodeAt(key);
  if (!node) {
    Node* parent = key.empty() ? nullptr : NodeAt(fake::ParentOf(key));
    TheWorld().lastError = parent && parent->directory ? kFileNotFound : kPathNotFound;
    return nullptr;
  }
  // It asks for delete and shares reading alone: another program's handle,
  // a writer of ours, or a hold (which shares no deleting) stands in its way.
  if (node->heldByOtherProcess || node->writer || node->holds > 0) {
    TheWorld().lastError = kSharingViolation;
    return nullptr;
  }
  node->readers++;  // from now on nobody else writes to it
  OpenFile* file = new OpenFile;
  file->key = key;
  return file;
}

bool ReadHeldFacts(FileHandle handle, HeldFacts* facts) {
  Node* node = NodeAt(static_cast<OpenFile*>(handle)->key);
  if (!node) {
    TheWorld().lastError = kInvalidHandle;
    return false;
  }
  facts->attributes = node->attributes;
  facts->links = node->directory ? 1 : static_cast<uint32_t>(node->links);
  facts->size = node->data.size();
  return true;
}

bool SetHeldAttributes(FileHandle handle, uint32_t attributes) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  fake::Note("SetHeldAttributes " + file->key);
  Node* node = NodeAt(file->key);
  if (!node) {
    TheWorld().lastError = kInvalidHandle;
    return false;
  }
  node->attributes = node->directory ? (attributes | kAttributeDirectory) : attributes;
  return true;
}

bool DeleteByHandle(FileHandle handle) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  std::string key = file->key;
  delete file;
  fake::Note("DeleteByHandle " + key);
  Node* node = NodeAt(key);
  if (!node) {
    TheWorld().lastError = kInvalidHandle;
    return false;
  }
  if (node->readers > 0) node->readers--;
  uint32_t error = 0;
  if (((node->attributes & kAttributeReadOnly) || node->runningImage) && !node->directory) {
    error = kAccessDenied;  // a running program's image cannot be deleted, only renamed
  } else if (node->directory && HasEntries(key)) {
    error = kDirNotEmpty;
  } else if (node->heldByOtherProcess || node->writer || node->readers > 0 || node->holds > 0) {
    error = kSharingViolation;  // another handle that does not share delete
  }
  if (error) {
    TheWorld().lastError = error;
    return false;
  }
  TheWorld().nodes.erase(key);
  return true;
}

uint32_t CurrentProcessId() { return 4242; }

WatchedProcess WatchProcess(uint32_t id) {
  fake::Note("WatchProcess " + std::to_string(id));
  return &watched;
}

bool AwaitWatchedEnd(WatchedProcess, uint32_t milliseconds) {
  fake::Note("AwaitWatchedEnd " + std::to_string(milliseconds));
  return true;
}

bool ShellLinkTargetOf(const Text& bytes, Text* target) {
  const std::string kPrefix = "shell link to ";  // what WriteShellLink stores
  std::string data(bytes.c_str(), bytes.size());
  if (data.rfind(kPrefix, 0) != 0) {
    TheWorld().lastError = 0x80004005u;  // E_FAIL
    return false;
  }
  *target = Text(data.c_str() + kPrefix.size());
  return true;
}

}  // namespace platform
