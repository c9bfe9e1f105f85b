#include "platform/protected_files.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

using fake::Node;
using fake::OpenFile;
using fake::TheWorld;

// Windows error codes the fake's failures leave behind.
constexpr uint32_t kPathNotFound = 3, kAccessDenied = 5, kInvalidHandle = 6, kFileExists = 80,
                   kAlreadyExists = 183;

Node* NodeAt(const std::string& key) {
  auto it = TheWorld().nodes.find(key);
  return it == TheWorld().nodes.end() ? nullptr : &it->second;
}

// The folder that would hold key, when there is one.
Node* FolderOf(const std::string& key) {
  Node* parent = NodeAt(fake::ParentOf(key));
  return parent && parent->directory ? parent : nullptr;
}

FileHandle FailOpen(uint32_t code) {
  TheWorld().lastError = code;
  return nullptr;
}

bool Fail(uint32_t code) {
  TheWorld().lastError = code;
  return false;
}

}  // namespace

FileHandle CreateAdminOnlyFile(const char* path) {
  fake::Note(std::string("CreateAdminOnlyFile ") + path);
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key) || !FolderOf(key)) return FailOpen(kPathNotFound);
  if (NodeAt(key)) return FailOpen(kFileExists);  // a link too: it is not followed
  Node& node = TheWorld().nodes[key];
  node.othersMayWrite = false;
  node.usersMayRun = true;
  node.writer = true;
  OpenFile* file = new OpenFile;
  file->key = key;
  file->write = true;
  return file;
}

FileHandle CreateNewFile(const char* path) {
  fake::Note(std::string("CreateNewFile ") + path);
  std::string key = fake::Resolve(path);
  Node* folder = key.empty() || fake::IsRoot(key) ? nullptr : FolderOf(key);
  if (!folder) return FailOpen(kPathNotFound);
  if (folder->denyCreate) return FailOpen(kAccessDenied);
  if (NodeAt(key)) return FailOpen(kFileExists);  // a link too: it is not followed
  Node& node = TheWorld().nodes[key];
  fake::InheritFromFolder(key, &node);
  node.writer = true;
  OpenFile* file = new OpenFile;
  file->key = key;
  file->write = true;
  return file;
}

FileHandle KeepReadOnly(FileHandle writer) {
  OpenFile* file = static_cast<OpenFile*>(writer);
  fake::Note("KeepReadOnly " + file->key);
  Node* node = NodeAt(file->key);
  if (!node || !file->write) {
    CloseFile(writer);
    return FailOpen(kInvalidHandle);
  }
  // The same handle turns into a reader at the start of the file: the
  // writer is gone, and the file stays open against writers all along.
  node->writer = false;
  node->readers++;
  file->write = false;
  file->position = 0;
  return file;
}

bool DeleteHeldFile(FileHandle held) {
  OpenFile* file = static_cast<OpenFile*>(held);
  std::string key = file->key;
  fake::Note("DeleteHeldFile " + key);
  Node* node = NodeAt(key);
  if (node && !file->write && !file->hold && node->readers > 0) node->readers--;
  delete file;
  if (!node) return Fail(kInvalidHandle);
  // Another program's handle that does not share delete keeps it.
  if (node->heldByOtherProcess || node->writer || node->readers > 0) return Fail(32);
  TheWorld().nodes.erase(key);
  return true;
}

bool MakeAdminOnlyFolder(const char* path) {
  fake::Note(std::string("MakeAdminOnlyFolder ") + path);
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key)) return Fail(kAccessDenied);
  if (NodeAt(key)) return Fail(kAlreadyExists);
  if (!FolderOf(key)) return Fail(kPathNotFound);
  Node& node = TheWorld().nodes[key];
  node.directory = true;
  node.attributes = kAttributeDirectory;
  node.othersMayWrite = false;
  return true;
}

namespace {

// The descriptor text the fake gives for rights, and what it lets others do.
const char* RightsText(FolderRights rights) {
  return rights == FolderRights::kApplication ? "application" : "admin-only";
}

void GiveRights(Node* node, const std::string& dacl) {
  node->dacl = dacl;
  bool application = dacl == RightsText(FolderRights::kApplication);
  bool adminOnly = dacl == RightsText(FolderRights::kAdminOnly);
  if (application || adminOnly) {
    node->othersMayWrite = application;  // users may add files
    node->othersAddFilesOnly = application;
    node->usersMayRun = true;
  } else {
    // A descriptor read before: "others" or "admins", as ReadFolderDacl wrote it.
    node->othersMayWrite = dacl.compare(0, 6, "others") == 0;
    node->othersAddFilesOnly = dacl == "others-add-files";
  }
}

}  // namespace

bool MakeFolderWithRights(const char* path, FolderRights rights) {
  fake::Note(std::string("MakeFolderWithRights ") + path + " " + RightsText(rights));
  std::string key = fake::Resolve(path);
  if (key.empty() || fake::IsRoot(key)) return Fail(kAccessDenied);
  if (NodeAt(key)) return Fail(kAlreadyExists);
  Node* folder = FolderOf(key);
  if (!folder) return Fail(kPathNotFound);
  if (folder->denyCreate) return Fail(kAccessDenied);
  Node& node = TheWorld().nodes[key];
  node.directory = true;
  node.attributes = kAttributeDirectory;
  GiveRights(&node, RightsText(rights));
  return true;
}

bool ReadFolderDacl(FileHandle handle, Text* dacl) {
  Node* node = NodeAt(static_cast<OpenFile*>(handle)->key);
  if (!node) return Fail(kInvalidHandle);
  std::string text = node->dacl;
  if (text.empty()) {
    text = node->othersAddFilesOnly ? "others-add-files" : node->othersMayWrite ? "others" : "admins";
  }
  *dacl = Text(text.c_str());
  return true;
}

bool WriteFolderDacl(FileHandle handle, const char* dacl) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  fake::Note("WriteFolderDacl " + file->key + " " + dacl);
  Node* node = NodeAt(file->key);
  if (!node) return Fail(kInvalidHandle);
  GiveRights(node, dacl);
  return true;
}

bool WriteFolderRights(FileHandle handle, FolderRights rights) {
  return WriteFolderDacl(handle, RightsText(rights));
}

FileHandle HoldPath(const char* path, bool relabel) {
  fake::Note(std::string("HoldPath ") + path + (relabel ? " relabel" : ""));
  std::string key = fake::Resolve(path);
  Node* node = NodeAt(key);
  if (key.empty() || !node) return FailOpen(kPathNotFound);
  // It reads no data: another program's open handle does not stand in its way.
  node->holds++;
  OpenFile* file = new OpenFile;
  file->key = key;
  file->hold = true;
  return file;
}

uint32_t HeldAttributes(FileHandle handle) {
  Node* node = NodeAt(static_cast<OpenFile*>(handle)->key);
  return node ? node->attributes : kInvalidAttributes;
}

Text FinalPath(FileHandle handle) {
  // The key was resolved when the path was opened, following every link but
  // the last level's, as Windows does: it is where the handle really is.
  return Text(static_cast<OpenFile*>(handle)->key.c_str());
}

bool ReadControl(FileHandle handle, Control* control) {
  Node* node = NodeAt(static_cast<OpenFile*>(handle)->key);
  if (!node) return Fail(kInvalidHandle);
  control->ownerTrusted = node->ownerTrusted;
  control->othersMayWrite = node->othersMayWrite;
  return true;
}

bool ReadLabel(FileHandle handle, Label* label) {
  Node* node = NodeAt(static_cast<OpenFile*>(handle)->key);
  if (!node) return Fail(kInvalidHandle);
  *label = node->label;
  return true;
}

bool WriteLabel(FileHandle handle, const Label& label) {
  OpenFile* file = static_cast<OpenFile*>(handle);
  fake::Note("WriteLabel " + file->key + (label.present ? " " + std::to_string(label.level) : " none"));
  Node* node = NodeAt(file->key);
  if (!node) return Fail(kInvalidHandle);
  node->label = label;
  return true;
}

}  // namespace platform
