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

// CloseHandle on a file.
bool CloseFile(FileHandle file);

}  // namespace platform
