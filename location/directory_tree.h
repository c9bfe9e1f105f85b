// Creating a directory path level by level.
#pragma once

#include <stdint.h>

// Makes sure that every level of path exists, probing each prefix from the
// top down and creating the missing ones; a level that cannot be made does
// not stop the walk. Returns the Windows error of the first level that could
// not be made, 0 when none failed.
uint32_t EnsureDirectoryTree(const char* path);
