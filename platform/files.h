// Files, folders and volumes: the Windows file calls the installer makes, one
// function each. Paths are ANSI texts; results are plain booleans.
#pragma once

#include <stdint.h>

#include "common/text.h"

namespace platform {

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02;
constexpr uint32_t kAttributeSystem = 0x04;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kAttributeReparsePoint = 0x400;  // a link (junction, symbolic link)

// GetFileAttributesA: the attributes of path, or kInvalidAttributes.
uint32_t GetAttributes(const char* path);

// SetFileAttributesA.
bool SetAttributes(const char* path, uint32_t attributes);

// CreateDirectoryA with default security: one level, the parent must exist.
bool MakeDirectory(const char* path);

// RemoveDirectoryA: removes an empty folder.
bool RemoveEmptyDirectory(const char* path);

// DeleteFileA.
bool RemoveFile(const char* path);

// CopyFileA with fail-if-exists false: an existing target is replaced.
bool CopyFileReplacing(const char* from, const char* to);

// FindFirstFileA on path: true when it names an existing file or folder.
bool Exists(const char* path);

// An open file; null means none.
using FileHandle = void*;

// CreateFileA(GENERIC_WRITE, no sharing, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL):
// a new or truncated file that nobody else may open meanwhile. Null on failure.
FileHandle CreateForWrite(const char* path);

// CreateFileA(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING). Null on failure.
FileHandle OpenForRead(const char* path);

// WriteFile: writes size bytes from data; *written receives the count actually
// written, which can be short even when the call succeeds.
bool WriteToFile(FileHandle file, const void* data, uint32_t size, uint32_t* written);

// ReadFile: reads up to size bytes; *read receives the count, 0 at the end.
bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* read);

// Moves the file pointer (origin 0 start, 1 current, 2 end); *position
// receives the new position when not null.
bool SeekFile(FileHandle file, int64_t offset, int origin, uint64_t* position);

// CreateFileA(GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
// FILE_FLAG_OPEN_REPARSE_POINT): a new file that others may read while it is
// being written. Null when anything of that name exists (a link too) or it
// cannot be made.
FileHandle CreateNewShared(const char* path);

// CreateFileA(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
// FILE_FLAG_OPEN_REPARSE_POINT) at the file's start: an existing file to read
// and then add to, which others may read meanwhile. Null (error 5) when the
// name is a link, a folder or a file with more than one name, so that nothing
// is ever written through a link; null when it cannot be opened.
FileHandle OpenExistingForUpdate(const char* path);

// GetFullPathNameA: path made absolute against the current directory; ""
// when it cannot be.
Text FullPath(const char* path);

// The size of the file at path (GetFileAttributesExA); false when unknown.
bool FileSize(const char* path, uint64_t* size);

// CloseHandle on a file.
bool CloseFile(FileHandle file);

// FlushFileBuffers: what was written to file reaches the disk before it
// returns, so that it survives a power cut.
bool FlushFile(FileHandle file);

// FlushFileBuffers on the volume whose root is given ("C:\"), opened as
// "\\.\C:" (administrators only): everything written to any file of it
// reaches the disk before it returns.
bool FlushVolume(const char* root);

// Called once for each entry of a listed folder with its name (no folder part)
// and its attributes.
using FolderVisitor = void (*)(const char* name, uint32_t attributes, void* context);

// FindFirstFileA/FindNextFileA over the entries of folder, "." and ".." left
// out; the search handle is closed before it returns. The visitor may delete
// the entry it is given. False (nothing visited) when folder is empty or
// cannot be listed.
bool ListFolder(const char* folder, FolderVisitor visit, void* context);

// Removing an installation: its uninstaller leaves by a folder only
// administrators can write (MakeAdminOnlyFolder), and programs that hold its
// files are named.

// MoveFileExA without MOVEFILE_COPY_ALLOWED: renames a file, also one that a
// running program was started from, within its volume; fails across volumes
// and when the target exists.
bool MoveWithoutCopy(const char* from, const char* to);

// MoveFileExA(path, null, MOVEFILE_DELAY_UNTIL_REBOOT): Windows deletes the
// file, or the folder when it is empty by then, when it next starts.
bool RemoveAtRestart(const char* path);

// Whether a program holds the file at path open: the Restart Manager
// (rstrtmgr.dll, loaded when asked) names the programs that use it, joined
// with "、"; where it is missing or names none, the file is opened for
// writing without sharing and a sharing violation counts as in use, naming
// no program. True when the file is in use; a missing file is not.
bool FileInUse(const char* path, Text* programs);

// The free space available to the caller (total false) or the total space
// (total true) of the drive whose root is given ("D:\"), in kilobytes: the
// byte count shifted right by 10, its low 32 bits as a signed value.
// GetDiskFreeSpaceExA when kernel32 offers it (looked up at each call), else
// GetDiskFreeSpaceA and MulDiv(bytes per cluster, clusters, 1024). -1 when
// the drive cannot be queried.
int32_t DiskSpaceKilobytes(const char* root, bool total);

}  // namespace platform
