/*
 * Thin wrappers over Win32 files, folders, volumes and the Restart Manager, trading FileHandle for
 * HANDLE, with an invalid handle becoming null. Most report only true or false and leave the Win32
 * last error code for the caller. The ways of creating and opening files differ in sharing, in
 * whether an existing file is refused or truncated, and in whether a link at the path is followed.
 * FileInUse asks the Restart Manager first and falls back to trying an exclusive open.
 */
#include "platform/files.h"

#include <windows.h>
#include <restartmanager.h>

#include <stdlib.h>
#include <string.h>

namespace platform {

uint32_t GetAttributes(const char* path) { return GetFileAttributesA(path); }

bool SetAttributes(const char* path, uint32_t attributes) {
  return SetFileAttributesA(path, attributes) != 0;
}

bool MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool RemoveEmptyDirectory(const char* path) { return RemoveDirectoryA(path) != 0; }

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

bool CopyFileReplacing(const char* from, const char* to) {
  return CopyFileA(from, to, FALSE) != 0;
}

bool FileSize(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool Exists(const char* path) {
  WIN32_FIND_DATAA found;
  // FindFirstFileA takes wildcards, so a pattern such as "*.txt" counts as existing when any entry
  // matches.
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

namespace {

// CreateFileA fails with INVALID_HANDLE_VALUE, not null; mapping it lets every caller test only
// for null.
FileHandle FromWin32(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(handle);
}

}  // namespace

FileHandle CreateForWrite(const char* path) {
  // CREATE_ALWAYS truncates an existing file and follows a link at path; no sharing while it is
  // open.
  return FromWin32(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle CreateNewShared(const char* path) {
  // CREATE_NEW fails with ERROR_FILE_EXISTS when anything is at path; others may read while this
  // handle writes.
  return FromWin32(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileHandle OpenExistingForUpdate(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // Opened without following it, a link is the link itself: never write
  // into that. A second name (a hard link) could be a file of anybody's.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1) {
    CloseHandle(file);
    // Whichever check failed, the caller sees ERROR_ACCESS_DENIED, and the handle is already
    // closed.
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return static_cast<FileHandle>(file);
}

Text FullPath(const char* path) {
  // A GBK path of 260 characters can take twice as many bytes.
  char buffer[2 * MAX_PATH + 2];
  DWORD length = GetFullPathNameA(path, sizeof buffer, buffer, nullptr);
  // When the buffer is too small, GetFullPathNameA returns the size it needs, which is never below
  // the buffer's own size. A result of 522 or more therefore means "" and not a cut path.
  if (length == 0 || length >= sizeof buffer) return Text();
  return Text(buffer, length);
}

FileHandle OpenForRead(const char* path) {
  return FromWin32(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteToFile(FileHandle file, const void* data, uint32_t size, uint32_t* written) {
  DWORD count = 0;
  BOOL ok = WriteFile(static_cast<HANDLE>(file), data, size, &count, nullptr);
  *written = count;
  return ok != 0;
}

bool ReadFromFile(FileHandle file, void* buffer, uint32_t size, uint32_t* read) {
  DWORD count = 0;
  BOOL ok = ReadFile(static_cast<HANDLE>(file), buffer, size, &count, nullptr);
  *read = count;
  return ok != 0;
}

bool SeekFile(FileHandle file, int64_t offset, int origin, uint64_t* position) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER moved;
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  // Origins 0, 1 and 2 are begin, current and end. Any other value fails before the file is
  // touched, and position may be null.
  if (origin < 0 || origin > 2) return false;
  if (!SetFilePointerEx(static_cast<HANDLE>(file), distance, &moved, kMethods[origin])) {
    return false;
  }
  if (position) *position = static_cast<uint64_t>(moved.QuadPart);
  return true;
}

bool CloseFile(FileHandle file) { return CloseHandle(static_cast<HANDLE>(file)) != 0; }

bool FlushFile(FileHandle file) { return FlushFileBuffers(static_cast<HANDLE>(file)) != 0; }

bool FlushVolume(const char* root) {
  // Only a path starting with a drive letter and colon is accepted: "D:\x" opens the volume device
  // "\\.\D:".
  if (!root[0] || root[1] != ':') {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  char device[] = "\\\\.\\?:";
  device[4] = root[0];
  HANDLE volume = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  BOOL flushed = FlushFileBuffers(volume);
  // The error is saved first because CloseHandle may overwrite it.
  DWORD error = GetLastError();
  CloseHandle(volume);
  if (!flushed) SetLastError(error);
  return flushed != 0;
}

int32_t DiskSpaceKilobytes(const char* root, bool total) {
  typedef BOOL(WINAPI * GetDiskFreeSpaceExFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                              PULARGE_INTEGER);
  // GetDiskFreeSpaceExA is looked up at run time. Without it, the cluster counts of
  // GetDiskFreeSpaceA are used.
  GetDiskFreeSpaceExFn freeSpaceEx = reinterpret_cast<GetDiskFreeSpaceExFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
  if (freeSpaceEx) {
    ULARGE_INTEGER available, totalBytes, totalFree;
    if (!freeSpaceEx(root, &available, &totalBytes, &totalFree)) return -1;
    uint64_t bytes = total ? totalBytes.QuadPart : available.QuadPart;
    // The byte count is shifted to kilobytes: 10 GiB gives 10485760. Free space is what this
    // caller may use, not the volume's whole free space.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes >> 10));
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    return -1;
  }
  // MulDiv multiplies with a 64-bit intermediate and divides with rounding: 8 sectors of 512 bytes
  // and 1000 clusters give 4000 KB.
  return MulDiv(static_cast<int>(sectorsPerCluster * bytesPerSector),
                static_cast<int>(total ? clusters : freeClusters), 1024);
}

namespace {

// True when the last character of s (by character, so never the second byte
// of a double-byte character) is c.
bool EndsWithChar(const char* s, char c) {
  size_t length = strlen(s);
  return length > 0 && FindLastChar(s, c) == static_cast<long>(length - 1);
}

}  // namespace

bool ListFolder(const char* folder, FolderVisitor visit, void* context) {
  if (!folder || !*folder) return false;  // "\*" would list the drive's root
  // "C:" stands for the drive's current directory, so "C:*" and not "C:\*".
  Text pattern(folder);
  // "C:\Temp" gives "C:\Temp\*", "C:\" gives "C:\*" and "C:" gives "C:*".
  if (!EndsWithChar(folder, '\\') && !EndsWithChar(folder, '/') && !EndsWithChar(folder, ':')) {
    pattern += "\\";
  }
  pattern += "*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
    // The visitor gets the bare entry name, not a full path, with its attributes. It is called for
    // every entry but "." and "..".
    visit(found.cFileName, found.dwFileAttributes, context);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

// Flags 0 refuse to replace an existing target and fail rather than copy when the target is on
// another volume.
bool MoveWithoutCopy(const char* from, const char* to) { return MoveFileExA(from, to, 0) != 0; }

bool RemoveAtRestart(const char* path) {
  // A null target with MOVEFILE_DELAY_UNTIL_REBOOT records the path for deletion at the next
  // restart.
  return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

namespace {

// The Restart Manager is reached through pointers looked up at run time, so a system without
// rstrtmgr.dll only gives "no answer".
typedef DWORD(WINAPI* StartSessionFn)(DWORD*, DWORD, WCHAR[]);
typedef DWORD(WINAPI* RegisterResourcesFn)(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT,
                                           LPCWSTR[]);
typedef DWORD(WINAPI* GetListFn)(DWORD, UINT*, UINT*, RM_PROCESS_INFO[], LPDWORD);
typedef DWORD(WINAPI* EndSessionFn)(DWORD);

// The most programs named in one answer.
constexpr UINT kMostPrograms = 8;

// Asks the Restart Manager which programs use path; true when it answered,
// with their names in *programs ("" when none).
bool AskRestartManager(const char* path, Text* programs) {
  // Only from the system folder: the process's DLL search is restricted to it.
  HMODULE library = LoadLibraryA("rstrtmgr.dll");
  if (!library) return false;
  StartSessionFn start = reinterpret_cast<StartSessionFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "RmStartSession")));
  RegisterResourcesFn add = reinterpret_cast<RegisterResourcesFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "RmRegisterResources")));
  GetListFn list = reinterpret_cast<GetListFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "RmGetList")));
  EndSessionFn end = reinterpret_cast<EndSessionFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "RmEndSession")));
  bool answered = false;
  wchar_t wide[2 * MAX_PATH];
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {0};
  // The query runs only when all four exports were found, the path converted to UTF-16 and a
  // session opened.
  if (start && add && list && end &&
      MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 2 * MAX_PATH) > 0 &&
      start(&session, 0, key) == ERROR_SUCCESS) {
    LPCWSTR files[1] = {wide};
    RM_PROCESS_INFO* found =
        static_cast<RM_PROCESS_INFO*>(malloc(sizeof(RM_PROCESS_INFO) * kMostPrograms));
    // On entry count is the array's capacity of 8; on return it is how many entries were filled,
    // while needed holds how many exist.
    UINT needed = 0, count = kMostPrograms;
    DWORD reasons = 0;
    if (found && add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      DWORD result = list(session, &needed, &count, found, &reasons);
      // ERROR_MORE_DATA: more than fit; the first ones are named.
      if (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
        answered = true;
        if (result == ERROR_MORE_DATA) count = kMostPrograms;
        for (UINT i = 0; i < count; ++i) {
          char name[2 * CCH_RM_MAX_APP_NAME + 2];
          // A name that converts to nothing but the terminator, or fails to convert, is skipped.
          if (WideCharToMultiByte(CP_ACP, 0, found[i].strAppName, -1, name, sizeof name, nullptr,
                                  nullptr) <= 1) {
            continue;
          }
          // Names are joined with the separator in the literal, none before the first.
          if (!programs->empty()) *programs += "、";
          *programs += name;
        }
      }
    }
    // The buffer is freed and the session ended whether or not listing succeeded.
    free(found);
    end(session);
  }
  FreeLibrary(library);
  return answered;
}

}  // namespace

bool FileInUse(const char* path, Text* programs) {
  *programs = Text();
  // A path that does not exist is never in use: false, with programs empty.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return false;
  if (AskRestartManager(path, programs) && !programs->empty()) return true;
  // Where the Restart Manager is missing or sees nobody (Wine's answers
  // nothing): a program that has the file open, or runs from it, keeps
  // anybody from opening it for writing without sharing.
  *programs = Text();
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  // Only a sharing violation means in use. Success means nobody holds the file, and any other
  // error, such as access denied, also gives false.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace platform
