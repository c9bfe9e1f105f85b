/*
 * Builds the application's entry in Windows' list of installed programs as twelve named values,
 * and writes them under one machine-wide registry key. It also reads that key back to tell whether
 * an installation is still listed and where its uninstaller lies. DescribeUninstallEntry fills the
 * array that WriteUninstallEntry stores. The readers share only kUninstallKey and its
 * InstallLocation value, whose trailing separator EntryLocation strips and ListedInstallDirectory
 * puts back.
 */
#include "install/uninstall_entry.h"

#include <initializer_list>

#include "install/installed_files.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneSetup";

namespace {

constexpr uint32_t kNotFound = 2;  // ERROR_FILE_NOT_FOUND

EntryValue TextValue(const char* name, const Text& text) { return EntryValue{name, false, text, 0}; }

EntryValue NumberValue(const char* name, uint32_t value) {
  return EntryValue{name, true, Text(), value};
}

// The folder of an installation into installDir as the entry names it:
// without its trailing "\", as Windows shows folders, but for a drive's root.
Text EntryLocation(const Text& installDir) {
  // "C:\" (3 bytes) stays whole, while "D:\App\" (7 bytes) loses its last byte and becomes
  // "D:\App".
  return Text(installDir.c_str(), installDir.size() > 3 ? installDir.size() - 1 : installDir.size());
}

// Two digits, with a leading zero.
Text TwoDigits(int value) { return Text(value < 10 ? "0" : "") + NumberText(value); }

}  // namespace

void DescribeUninstallEntry(const Text& installDir, uint64_t installedBytes, InstallDate date,
                            EntryValue (&values)[kEntryValueCount]) {
  Text location = EntryLocation(installDir);
  Text uninstaller = Text("\"") + installDir + kUninstallerPath + "\"";
  // Rounded up to whole kilobytes: 1025 bytes give 2, and 0 bytes give 0.
  uint64_t kilobytes = (installedBytes + 1023) / 1024;
  // The twelve assignments below fill the array exactly, so adding a value means raising
  // kEntryValueCount.
  int i = 0;
  values[i++] = TextValue("DisplayName", "Corvane房产中介系统");
  values[i++] = TextValue("DisplayVersion", CORVANE_VERSION);
  values[i++] = TextValue("Publisher", "Corvane");
  values[i++] = TextValue("InstallLocation", location);
  values[i++] = TextValue("DisplayIcon", installDir + kApplicationProgram);
  values[i++] = TextValue("UninstallString", uninstaller);
  values[i++] = TextValue("QuietUninstallString", uninstaller + " /S");
  values[i++] = NumberValue("EstimatedSize",
                            kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kilobytes));
  // Month 3 and day 7 give "0307" after the year's digits.
  values[i++] = TextValue("InstallDate", NumberText(date.year) + TwoDigits(date.month) + TwoDigits(date.day));
  values[i++] = NumberValue("NoModify", 1);
  values[i++] = NumberValue("NoRepair", 1);
  values[i++] = TextValue("Comments", "卸载时保留数据库、配置和您自己的文件；数据库服务器不会被卸载。");
}

bool WriteUninstallEntry(const EntryValue (&values)[kEntryValueCount]) {
  for (const EntryValue& value : values) {
    bool written = value.number
                       ? platform::WriteMachineRegistryNumber(kUninstallKey, value.name, value.value)
                       : platform::WriteMachineRegistryText(kUninstallKey, value.name, value.text.c_str());
    // Values written before the failing one stay in the registry.
    if (!written) return false;
  }
  return true;
}

bool RemoveUninstallEntry() {
  if (platform::DeleteMachineRegistryKey(kUninstallKey)) return true;
  // A key that was already absent counts as removed.
  return platform::LastErrorCode() == kNotFound;
}

bool UninstallEntryListsInstallation(const Text& installDir) {
  Text location;
  // An entry whose InstallLocation cannot be read is taken to list this installation.
  if (!platform::ReadMachineRegistryText(kUninstallKey, "InstallLocation", &location)) return true;
  return SameTextIgnoringCase(location.c_str(), EntryLocation(installDir).c_str());
}

Text ListedInstallDirectory() {
  Text location;
  // Anything shorter than a root such as "C:\" is no usable directory.
  if (!platform::ReadMachineRegistryText(kUninstallKey, "InstallLocation", &location) || location.size() < 3) {
    return Text();
  }
  Text dir = location.c_str()[location.size() - 1] == '\\' ? location : location + "\\";
  // Either uninstaller name counts, so an installation that has only the earlier uninstaller is
  // still found.
  for (const char* uninstaller : {kUninstallerPath, kEarlierUninstallerPath}) {
    if (platform::Exists((dir + uninstaller).c_str())) return dir;
  }
  return Text();
}

bool UninstallEntryExists() { return platform::MachineRegistryKeyExists(kUninstallKey); }
