// The record an installation keeps beside its uninstaller: every file and
// folder the application archive put into the install directory (a file with
// its size and CRC-32, so that a file changed since is told apart), and the
// files and registry key it shares with other programs. One text file, GBK,
// one line per item, CR LF after each:
//
//   Corvane房产中介系统 安装记录 1
//   (the S and K lines, then the D and F lines, as an installation writes them)
//   D <folder below the install directory>
//   F <size> <CRC-32, 8 hex digits> <file below the install directory>
//   S <1 if it was there before our first installation, else 0> <full path>
//   K <1 or 0, as for S> <registry key below HKLM, released with the S above it>
//   X <what> <count> <full path or key>
//
// An X line is the removal's own: written before it releases the shared
// item it names, it says what becomes of it (three flags, 0 or 1: the count
// is written as <count>; the count's value goes; the file, or the key,
// goes), so that a removal that was cut off and runs again finishes the
// same release instead of taking a second count.
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "platform/files.h"

// The uninstaller's file name, and where it and its record lie below the
// install directory: in a folder of their own inside the application's
// folder (kUninstallerFolder), which only administrators may change, even
// where users may add files to the application's folder for the program's
// own data. Nothing of ours lies in the install folder itself, whose files a
// new installation over it only accepts when it can tell that no other
// account may have written them.
extern const char kUninstallerName[];
extern const char kUninstallerFolder[];
extern const char kUninstallerPath[];
extern const char kInstalledListPath[];

// Where earlier versions kept the uninstaller and its record: beside the
// program. An installation over one reads the record there and takes both
// away once the new ones are written.
extern const char kEarlierUninstallerPath[];
extern const char kEarlierInstalledListPath[];

// The record of the installation in installDir (ending with "\"): where this
// version keeps it, else where an earlier one did when only that exists.
Text InstalledListOf(const Text& installDir);

// The application's program, below the install directory.
extern const char kApplicationProgram[];

enum class RecordKind { Folder, File, SharedFile, SharedKey, Released };

// One line of the record.
struct RecordLine {
  RecordKind kind = RecordKind::File;
  Text path;                 // Folder, File: below the install directory ("\" between levels);
                             // SharedFile: a full path; SharedKey: a key below HKLM
  uint64_t size = 0;         // File
  uint32_t crc = 0;          // File
  bool preexisting = false;  // SharedFile, SharedKey: there before our first installation
  // Released: what the removal does with the shared item at path.
  bool writeCount = false;   // the count becomes count
  uint32_t count = 0;
  bool deleteValue = false;  // the count's value goes
  bool removeItem = false;   // the file (or the key) goes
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
// Released lines are read like the others.
bool ReadRecordText(const char* text, RecordVisitor visit, void* context);

// True when record (a file's whole text) is a whole record of ours: no zero
// byte in it (a write a power cut tore off leaves zeros) and every line
// reads (ReadRecordText).
bool IsWholeRecord(const Text& record);

// The start of the line of lines (record lines, CR LF after each) of kind
// whose path, what follows its first blanks blanks, names path as Windows
// compares names (letters without case); null when none does.
const char* FindPathLine(const char* lines, char kind, int blanks, const char* path);

// Finds the File line of path (below the install directory, letters without
// case) in a record's text; false when the record has none.
bool FindRecordedFile(const char* record, const char* path, RecordLine* line);

// The whole file at path as text; false, with the last error, when it cannot
// be read or is over 16 MiB.
bool ReadWholeFile(const char* path, Text* data);

// Writes data as the whole file at path, replacing one that is there; false,
// with the last error, when it cannot be written completely.
bool WriteWholeFile(const char* path, const Text& data);

// Writes size bytes at data into file, puts them on the disk
// (FlushFileBuffers) and closes it. False, with the last error (112 for a
// short write: the disk is full), when any of it fails.
bool WriteAndClose(platform::FileHandle file, const void* data, uint32_t size);

// The size and CRC-32 of the file at path, read through; false, with the
// last error, when it cannot be read.
bool FileChecksum(const char* path, uint64_t* size, uint32_t* crc);

// The size and CRC-32 of what file holds from its current position on,
// read through that handle; false, with the last error, when it cannot be
// read.
bool HandleChecksum(platform::FileHandle file, uint64_t* size, uint32_t* crc);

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

// The rule for a plain file of line's path whose content, read through,
// has size and crc: as the installation left it (Remove) or changed.
FileFate JudgeContent(const RecordLine& line, uint64_t size, uint32_t crc);

// True for a program file, told by its name: an image Windows loads and runs
// (.exe, .dll, .ocx, .sys, .drv, .cpl, .scr, .ax, letters without case).
bool IsProgramFile(const char* path);

// A file where the installation is about to write one, as it finds it.
struct DiskFile {
  bool exists;    // something is there
  bool plain;     // a plain file (no folder, no link)
  bool read;      // its size and CRC-32 could be read
  uint64_t size;
  uint32_t crc;
};

// Looks at the file at path (reading it through for its CRC-32 only when
// its size could match either size given).
DiskFile LookAtFile(const char* path, uint64_t sizeA, uint64_t sizeB);

// What the installation does with a file of the archive whose place holds disk.
enum class InstallChoice {
  kWrite,  // nothing there, a program file of ours, or a file as we installed it
  kSame,   // it holds the archive's bytes already: nothing to write
  kUsers,  // the user's: kept, never overwritten
};

// The one rule for whose a file is. path: the file below the install
// directory; recorded: its line in the record of the earlier installation,
// or null when there is none (no record, a record that cannot be read whole,
// or a record without this file); size and crc: the archive's copy. A
// program file is always ours and always written, as is anything but a
// plain file in its place (the write then refuses it). Any other file that is
// there and differs from the archive's copy is the user's, unless the
// record shows it unchanged since we installed it; one that cannot be read
// is the user's too.
InstallChoice ChooseForInstall(const char* path, const DiskFile& disk, const RecordLine* recorded,
                               uint64_t size, uint32_t crc);
