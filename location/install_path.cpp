#include "location/install_path.h"

#include <math.h>

#include "location/folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

namespace {

// The drive letter a path's first byte names, upper-cased, or 0.
char DriveLetterOf(const char* path) {
  char c = path[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

}  // namespace

Text DefaultInstallPath() { return GetSpecialFolder(platform::kFolderProgramFiles) + "Corvane软件"; }

Text FormatSpaceLabel(int32_t kilobytes) {
  // The quotient of a 32-bit value by 1024.0 is exact in a double.
  long long megabytes = static_cast<long long>(floor(kilobytes / 1024.0));
  Text label = NumberText(megabytes);
  label += "MB";
  return label;
}

int32_t QueryDiskSpace(const char* path, bool total) {
  char letter = DriveLetterOf(path);
  if (!letter) {
    // The drive the installer was started from: start-up made its folder the
    // current directory.
    Text current = platform::CurrentDirectory();
    if (current.size() < 2 || current.c_str()[1] != ':') return -1;
    letter = DriveLetterOf(current.c_str());
    if (!letter) return -1;
  }
  char root[4] = {letter, ':', '\\', '\0'};
  return platform::DiskSpaceKilobytes(root, total);
}

Text InstallDirectoryFrom(const Text& path) {
  // The last character that is no separator, by character.
  const char* p = path.c_str();
  const char* end = p;
  for (const char* c = p; *c; c = NextChar(c)) {
    if (*c != '\\' && *c != '/') end = NextChar(c);
  }
  Text directory(p, static_cast<size_t>(end - p));
  return directory + "\\";
}
