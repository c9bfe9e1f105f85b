/*
 * Answers desktop-shell questions from fake::TheWorld. With no desktopShell, DesktopShellAccount
 * gives kShellNone and OpenAsDesktopUser fails. Otherwise the account kind comes from
 * shellIsOurOwnAccount, and each open is only recorded.
 */
#include "platform/program_start.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

int DesktopShellAccount() {
  fake::World& world = fake::TheWorld();
  fake::Note("DesktopShellAccount");
  if (!world.desktopShell) return kShellNone;
  return world.shellIsOurOwnAccount ? kShellOwnAccount : kShellOtherAccount;
}

bool OpenAsDesktopUser(const char* path, const char* directory) {
  fake::World& world = fake::TheWorld();
  fake::Note(std::string("OpenAsDesktopUser ") + path + " in " + directory);
  if (!world.desktopShell) {
    world.lastError = 0x80004005u;  // E_FAIL: FindWindowSW found no desktop
    return false;
  }
  // Each request is kept as "path in directory" for tests to read; nothing is actually opened.
  world.openedAsUser.push_back(std::string(path) + " in " + directory);
  return true;
}

}  // namespace platform
