// Unpacking the application archive (a ZIP file) into a directory.
#pragma once

// Extracts every entry of the ZIP file at zipPath below targetDirectory, in
// central-directory order, through the platform file layer. Returns -1 when an
// argument is null or empty or no file exists at zipPath (nothing is created),
// 0 when extraction failed or stopped at an entry (what was extracted before
// stays, nothing is rolled back), 1 when every entry was extracted. Entries
// whose names could reach outside targetDirectory are refused with 0 before
// anything of them is written.
int ExtractArchive(const char* zipPath, const char* targetDirectory);
