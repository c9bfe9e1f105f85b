/*
 * Fake shell calls that answer from the shared fake world instead of Windows. Each call is logged
 * to the world, answers come from prepared maps and queues, and failures set the world's last
 * error. A shell link is an ordinary fake file whose content is "shell link to " followed by the
 * target, so ReadShellLinkTarget reads back what WriteShellLink made.
 */
#include "platform/shell.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

Text SpecialFolderPath(int csidl) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back("SpecialFolderPath " + std::to_string(csidl));
  // An unset folder id gives an empty text rather than a failure.
  auto it = world.specialFolders.find(csidl);
  return it == world.specialFolders.end() ? Text() : Text(it->second.c_str());
}

void OpenDocument(const char* path) {
  fake::TheWorld().calls.push_back(std::string("OpenDocument ") + path);
  fake::TheWorld().openedDocuments.push_back(path);
}

bool WriteShellLink(const char* linkPath, const char* targetPath) {
  fake::World& world = fake::TheWorld();
  // The stored name always gains ".lnk", so a later ReadShellLinkTarget must be given that full
  // name.
  std::string link = std::string(linkPath) + ".lnk";
  fake::Note("WriteShellLink " + link + " -> " + targetPath);
  std::string key = fake::Resolve(link);
  fake::Node* parent = fake::Find(fake::ParentOf(key));
  // Nothing is created when the name does not resolve, or when its parent is missing or is not a
  // folder.
  if (key.empty() || !parent || !parent->directory) {
    world.lastError = 3;  // ERROR_PATH_NOT_FOUND
    return false;
  }
  fake::AddFile(link, std::string("shell link to ") + targetPath);
  return true;
}

bool IsUserAdmin() {
  fake::TheWorld().calls.push_back("IsUserAdmin");
  return fake::TheWorld().userIsAdmin;
}

Text BrowseForFolder(const char* prompt) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("BrowseForFolder ") + prompt);
  // Each prepared answer is used once, in order; when none are left the result is an empty text.
  if (world.browseAnswers.empty()) return Text();
  std::string answer = world.browseAnswers.front();
  world.browseAnswers.pop_front();
  return Text(answer.c_str());
}

bool ReadShellLinkTarget(const char* linkFile, Text* target) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("ReadShellLinkTarget ") + linkFile);
  fake::Node* node = fake::Find(linkFile);
  const std::string kPrefix = "shell link to ";  // what WriteShellLink stores
  // rfind at position 0 only tests whether the data starts with the prefix, so a file made any
  // other way is refused.
  if (!node || node->data.rfind(kPrefix, 0) != 0) {
    world.lastError = node ? 0x80004005u : 2;  // E_FAIL, or no such file
    return false;
  }
  *target = Text(node->data.c_str() + kPrefix.size());
  return true;
}

}  // namespace platform
