// The record an installation keeps beside its uninstaller: every file and
// folder the application archive put into the install directory (a file with
// its size and CRC-32, so that a file changed since is told apart), and the
// files and registry key it shares with other programs. One text file, GBK,
// one line per item, CR LF after each:
//
//   Corvane房产中介系统 安装记录 1
//   D <folder below the install directory>
//   F <size> <CRC-32, 8 hex digits> <file below the install directory>
//   S <1 if it was there before our first installation, else 0> <full path>
//   K <1 or 0, as for S> <registry key below HKLM, released with the S above it>
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "platform/files.h"

// The uninstaller's file name, and where it and its record lie below the
// install directory: in the application's folder, beside the program.
// Nothing of ours lies in the install folder itself, whose files a new
// installation over it only accepts when it can tell that no other account
// may have written them.
extern const char kUninstallerName[];
extern const char kUninstallerPath[];
extern const char kInstalledListPath[];

// The application's program, below the install directory.
extern const char kApplicationProgram[];

enum class RecordKind { Folder, File, SharedFile, SharedKey };

// One line of the record.
struct RecordLine {
  RecordKind kind = RecordKind::File;
  Text path;                 // Folder, File: below the install directory ("\" between levels);
                             // SharedFile: a full path; SharedKey: a key below HKLM
  uint64_t size = 0;         // File
  uint32_t crc = 0;          // File
  bool preexisting = false;  // SharedFile, SharedKey: there before our first installation
};

// The record's first line, CR LF included.
extern const char kRecordHeader[];

// The line of one item, CR LF included.
Text RecordLineText(const RecordLine& line);

// Receives each line that ReadRecordText reads.
using RecordVisitor = void (*)(const RecordLine& line, void* context);

// Reads a record's text: its header, then every line in order to visit.
// False when the text is no record of ours or a line cannot be read (the
// lines before it have been visited); an empty path is such a line, and so is
// a file or folder path that is absolute or has a "." or ".." level.
bool ReadRecordText(const char* text, RecordVisitor visit, void* context);

// Finds the File line of path (below the install directory, as the record
// spells it) in a record's text; false when the record has none.
bool FindRecordedFile(const char* record, const char* path, RecordLine* line);

// The whole file at path as text; false, with the last error, when it cannot
// be read or is over 16 MiB.
bool ReadWholeFile(const char* path, Text* data);

// Writes data as the whole file at path, replacing one that is there; false,
// with the last error, when it cannot be written completely.
bool WriteWholeFile(const char* path, const Text& data);

// Writes size bytes at data into file and closes it. False, with the last
// error (112 for a short write: the disk is full), when either fails.
bool WriteAndClose(platform::FileHandle file, const void* data, uint32_t size);

// The size and CRC-32 of the file at path, read through; false, with the
// last error, when it cannot be read.
bool FileChecksum(const char* path, uint64_t* size, uint32_t* crc);

// What becomes of an installed file when the application is removed.
enum class FileFate {
  Remove,   // as the installation left it: it goes
  Changed,  // changed since (size or content), or no plain file any more: kept
  Gone,     // no longer there
  Unread,   // there, but it cannot be read (in use): kept
};

// Judges the installed file line (a File line) against the disk below
// installDir (which ends with "\"). A file reached through a link (a level
// of its path, or the file itself) counts as changed: nothing is ever
// removed through a link.
FileFate JudgeInstalledFile(const Text& installDir, const RecordLine& line);
