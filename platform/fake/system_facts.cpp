/*
 * Fake system facts read straight from the shared fake world, so a test sets folders, drives,
 * environment and policies beforehand; the calls that can fail set the world's last error.
 */
#include "platform/system_facts.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

Text SystemFolder() { return Text(fake::TheWorld().systemFolder.c_str()); }

Text WindowsFolder() { return Text(fake::TheWorld().windowsFolder.c_str()); }

Text MachineEnvironment() {
  fake::Note("MachineEnvironment");
  Text block;
  for (const std::string& entry : fake::TheWorld().machineEnvironment) {
    // size + 1 copies each entry together with its terminating NUL, so the block holds the entries
    // one after another, separated by NULs.
    block.Append(entry.c_str(), entry.size() + 1);
  }
  if (block.empty()) fake::TheWorld().lastError = 127;  // ERROR_PROC_NOT_FOUND
  return block;
}

bool RandomBytes(unsigned char* buffer, uint32_t size) {
  // Foreseeable on purpose: a test knows the names made of them.
  for (uint32_t i = 0; i < size; ++i) buffer[i] = fake::TheWorld().nextRandomByte++;
  return true;
}

uint32_t DriveType(const char* root) {
  fake::Note(std::string("DriveType ") + root);
  // A root starting with two backslashes is reported as remote without any drive lookup.
  if (root[0] == '\\' && root[1] == '\\') return kDriveRemote;
  // Clearing bit 0x20 upper-cases an ASCII letter ('c', 0x63, becomes 'C', 0x43), so drives are
  // looked up by capital letter.
  auto drive = fake::TheWorld().drives.find(root[0] & ~0x20);
  return drive == fake::TheWorld().drives.end() ? kDriveNoRootDirectory : drive->second.type;
}

bool VolumeFlags(const char* root, uint32_t* flags) {
  fake::Note(std::string("VolumeFlags ") + root);
  auto drive = fake::TheWorld().drives.find(root[0] & ~0x20);
  if (drive == fake::TheWorld().drives.end()) {
    fake::TheWorld().lastError = 3;  // ERROR_PATH_NOT_FOUND
    return false;
  }
  *flags = drive->second.volumeFlags;
  return true;
}

int ElevationType() { return fake::TheWorld().elevationType; }

bool TrustOnlyAdministratorsRedirections() {
  fake::Note("TrustOnlyAdministratorsRedirections");
  if (fake::TheWorld().redirectionTrust) return true;
  fake::TheWorld().lastError = 87;  // ERROR_INVALID_PARAMETER: an unknown policy
  return false;
}

bool DllDirectoriesAvailable() { return fake::TheWorld().dllDirectoriesAvailable; }

}  // namespace platform
