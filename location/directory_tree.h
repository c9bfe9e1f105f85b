// Creating a directory path level by level.
#pragma once

// Makes sure that every level of path exists, probing each prefix from the
// top down and creating the missing ones. Failures are not reported.
void EnsureDirectoryTree(const char* path);
