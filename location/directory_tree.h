// Creating a directory path level by level, and removing a folder tree.
#pragma once

#include <stdint.h>

// Makes sure that every level of path exists, probing each prefix from the
// top down and creating the missing ones; a level that cannot be made does
// not stop the walk. Returns the Windows error of the first level that could
// not be made, 0 when none failed.
uint32_t EnsureDirectoryTree(const char* path);

// Deletes the folder at path with everything in it, depth first. Leading
// blanks are skipped; the empty path, a root (drive, current drive or share),
// a relative path and a path with a "." or ".." level are refused, as is a
// path that names a file. Links (junctions, symbolic links) are removed, never
// followed. True when the folder itself was removed; false, nothing touched,
// when it does not exist.
bool RemoveFolderTree(const char* path);
