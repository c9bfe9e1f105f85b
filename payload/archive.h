// Unpacking the application archive (a ZIP file) into a directory.
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "payload/safe_folders.h"

// Why an extraction did not finish: the entry it stopped at and either the
// Windows error of the file call that failed or what was wrong with the
// archive.
struct ExtractFailure {
  Text entry;          // the entry's name as the archive holds it; "" before the first
  uint32_t error = 0;  // the failed call's Windows error; 0 when the archive is at fault
  Text problem;        // what is wrong with the archive, when error is 0
};

// One entry of an archive as its central directory records it.
struct ArchiveEntryInfo {
  const char* path;  // below the folder it is extracted to: "\" between levels, none at the end
  bool directory;
  uint64_t size;     // bytes when extracted
  uint32_t crc;      // CRC-32 of those bytes
};

// What extraction does with a file entry.
enum class ExtractChoice {
  kWrite,           // (re)write the file, with the descriptor its folder passes on
  kWriteAdminOnly,  // (re)write it so that only administrators may change it
                    // (platform::CreateAdminOnlyFile): a program
  kKeep,   // leave the file on disk as it is
  kStop,   // stop the extraction: a failure, with the thread's last error as its reason
};

// Chooses, before each file entry is written, what becomes of it: choose is
// asked with the entry (its path below the target directory, "\" between
// levels) and may prepare the place (move an earlier file aside).
// held (when given) is told of every folder the extraction holds, the
// target directory's levels included, once it has been checked and before
// anything is written in it; false stops the extraction as a failure.
struct ExtractFilter {
  ExtractChoice (*choose)(const ArchiveEntryInfo& entry, void* context);
  void* context;
  bool (*held)(HeldFolder* folder, void* context);
  LabelNote beforeLabel;  // told of a folder's label before the extraction raises it
};

// Extracts every entry of the ZIP file at zipPath below targetDirectory, in
// central-directory order, through the platform file layer. Returns -1 when an
// argument is null or empty or no file exists at zipPath (nothing is created),
// 0 when extraction failed or stopped at an entry (what was extracted before
// stays, nothing is rolled back), 1 when every entry was extracted. Entries
// whose names could reach outside targetDirectory are refused with 0 before
// anything of them is written. When it does not return 1 and failure is
// given, *failure says where and why. filter (when given) chooses for every
// file entry whether it is written, passed over or ends the extraction.
int ExtractArchive(const char* zipPath, const char* targetDirectory,
                   ExtractFailure* failure = nullptr, const ExtractFilter* filter = nullptr);

// Receives each entry that ListArchive reads.
using ArchiveEntryVisitor = void (*)(const ArchiveEntryInfo& entry, void* context);

// Reads the central directory of the ZIP at zipPath (headers only, no data)
// and hands every entry to visit, in central-directory order. False, with
// the reason in *failure when given, when the archive cannot be read or an
// entry's name could reach outside the folder it is extracted to (entries
// before it have been visited).
bool ListArchive(const char* zipPath, ArchiveEntryVisitor visit, void* context,
                 ExtractFailure* failure = nullptr);
