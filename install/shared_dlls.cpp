/*
 * Computes and stores shared-file counts under the SharedDLLs key. The two pure functions decide
 * the counts, and the Plan functions feed them the registry value as it stands. StoreSharedRelease
 * writes the outcome of a release.
 */
#include "install/shared_dlls.h"

#include "platform/registry.h"

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

uint32_t SharedCountAfterInstall(bool counted, bool existed, bool hasCount, uint32_t count) {
  // Counted already: count 3 stays 3, and a missing or zero value becomes 1.
  if (counted) return hasCount && count > 0 ? count : 1;
  // Uncounted: a file that existed without a value counts as one user, so we store 2; a file that
  // did not exist gets 1; a count of 2 becomes 3.
  uint32_t others = hasCount && count > 0 ? count : (existed ? 1 : 0);
  return others + 1;
}

SharedRelease SharedCountAfterUninstall(bool preexisting, bool hasCount, uint32_t count) {
  if (!hasCount || count == 0) return SharedRelease{false, 0, false, false};
  // Count 3 becomes 2; the value is kept and the file stays.
  if (count > 1) return SharedRelease{true, count - 1, false, false};
  // We held the last count: the value goes, and the file goes too unless it was there before our
  // first installation.
  return SharedRelease{false, 0, true, !preexisting};
}

uint32_t PlanSharedReference(const char* path, bool counted, bool existed) {
  uint32_t now = 0;
  bool hasCount = platform::ReadMachineRegistryNumber(kSharedDllsKey, path, &now);
  return SharedCountAfterInstall(counted, existed, hasCount, now);
}

SharedRelease PlanSharedRelease(const char* path, bool preexisting) {
  uint32_t now = 0;
  bool hasCount = platform::ReadMachineRegistryNumber(kSharedDllsKey, path, &now);
  return SharedCountAfterUninstall(preexisting, hasCount, now);
}

bool StoreSharedRelease(const char* path, const SharedRelease& release) {
  if (release.writeCount) {
    return platform::WriteMachineRegistryNumber(kSharedDllsKey, path, release.count);
  }
  // Checked only when no count is written; when neither flag is set nothing changes and the result
  // is true.
  if (release.deleteValue) return platform::DeleteMachineRegistryValue(kSharedDllsKey, path);
  return true;
}
