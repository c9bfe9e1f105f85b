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
