/*
 * Wraps the Win32 calls for removing a held file: open it without following a reparse point, read
 * its attributes, link count and size, change its attributes, then mark it for deletion. It also
 * waits on a process by id, and reads the raw target path out of a shell link's bytes through an
 * in-memory COM stream. DeleteByHandle and AwaitWatchedEnd each close the handle they are given,
 * whatever the outcome; ReadHeldFacts and SetHeldAttributes leave it open.
 */
#include "platform/held_files.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <string.h>

namespace platform {

FileHandle OpenToRemove(const char* path) {
  // Sharing read only keeps writers and other deleters out while held; the reparse flag acts on a
  // link itself, not its target, and backup semantics lets directories open.
  HANDLE handle = CreateFileA(
      path, DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(handle);
}

bool ReadHeldFacts(FileHandle handle, HeldFacts* facts) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &information)) return false;
  facts->attributes = information.dwFileAttributes;
  facts->links = information.nNumberOfLinks;
  // E.g. high 1 and low 16 give 4294967312 bytes.
  facts->size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return true;
}

bool SetHeldAttributes(FileHandle handle, uint32_t attributes) {
  // Zero times leave the file's times as they are.
  FILE_BASIC_INFO basic;
  memset(&basic, 0, sizeof basic);
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(static_cast<HANDLE>(handle), FileBasicInfo, &basic,
                                    sizeof basic) != 0;
}

bool DeleteByHandle(FileHandle handle) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  bool marked = SetFileInformationByHandle(static_cast<HANDLE>(handle), FileDispositionInfo,
                                           &disposition, sizeof disposition) != 0;
  // Saved before CloseHandle can overwrite it, so a failed mark reports its own cause; a
  // successful mark deletes once the last handle closes.
  DWORD error = GetLastError();
  CloseHandle(static_cast<HANDLE>(handle));
  if (!marked) SetLastError(error);
  return marked;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

WatchedProcess WatchProcess(uint32_t id) {
  return static_cast<WatchedProcess>(OpenProcess(SYNCHRONIZE, FALSE, id));
}

bool AwaitWatchedEnd(WatchedProcess process, uint32_t milliseconds) {
  // A timeout or a failed wait both count as not ended.
  bool ended = WaitForSingleObject(static_cast<HANDLE>(process), milliseconds) == WAIT_OBJECT_0;
  CloseHandle(static_cast<HANDLE>(process));
  return ended;
}

bool ShellLinkTargetOf(const Text& bytes, Text* target) {
  // One byte is taken for empty input so GlobalAlloc never gets zero; SetSize below trims the
  // stream back to the real length.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
  if (!memory) return false;
  void* place = GlobalLock(memory);
  if (!place) {
    GlobalFree(memory);
    return false;
  }
  memcpy(place, bytes.c_str(), bytes.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // The stream frees the memory when it is released.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return false;
  }
  ULARGE_INTEGER size;
  size.QuadPart = bytes.size();
  stream->SetSize(size);
  IShellLinkA* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link));
  // A GBK path can take two bytes per character.
  char path[2 * MAX_PATH + 2] = "";
  if (SUCCEEDED(result)) {
    IPersistStream* persist = nullptr;
    result = link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(result)) {
      result = persist->Load(stream);
      if (SUCCEEDED(result)) result = link->GetPath(path, sizeof path, nullptr, SLGP_RAWPATH);
      persist->Release();
    }
    link->Release();
  }
  stream->Release();
  if (result != S_OK || !path[0]) return false;  // S_FALSE: the link names no path
  *target = Text(path);
  return true;
}

}  // namespace platform
