// The install path: its default, and the free and total space of its drive.
#pragma once

#include <stdint.h>

#include "common/text.h"

// The default install path: the Program Files folder + "Corvane软件".
Text DefaultInstallPath();

// "<whole megabytes>MB" for a kilobyte count: floor(kilobytes / 1024), so
// 1023 gives "0MB" and -1 gives "-1MB".
Text FormatSpaceLabel(int32_t kilobytes);

// Kilobytes free to the caller (total false) or in all (total true) on the
// drive named by the path's first character (an ASCII letter), else on the
// drive of the current directory; -1 when that drive cannot be queried.
int32_t QueryDiskSpace(const char* path, bool total);

// The install directory for the path the user gave, ending with exactly one
// "\": separators at the path's end are taken away first, so that "D:\x\"
// and "D:\x" are the same directory, and a drive's root stays "D:\".
Text InstallDirectoryFrom(const Text& path);
