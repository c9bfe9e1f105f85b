// COM and OLE for the calling thread.
#pragma once

namespace platform {

// OleInitialize(NULL) on the calling thread.
void InitializeOle();

// OleUninitialize on the calling thread.
void UninitializeOle();

}  // namespace platform

#include <stdint.h>

namespace platform {

// CoInitialize(NULL) on the calling thread: a single-threaded apartment.
// False (and the HRESULT as the thread's last error code) when it failed.
bool InitializeCom();

// CoUninitialize on the calling thread.
void UninitializeCom();

// A COM class identifier.
struct ClassId {
  uint8_t bytes[16];
};

// CLSIDFromString for a text that begins with "{", CLSIDFromProgID for any
// other, the text first turned from the ANSI code page into UTF-16. False when
// the text names no class.
bool ClassIdFromText(const char* text, ClassId* id);

constexpr uint32_t kContextAll = 0x17;       // CLSCTX_ALL
constexpr uint32_t kContextNoRemote = 0x07;  // in-process server, handler, local server
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);  // E_INVALIDARG

// An object's IUnknown pointer; null means none.
using ComObject = void*;

// CoCreateInstance(id, no outer object, context, IID_IUnknown). Null on
// failure; *result receives the HRESULT either way.
ComObject CreateComObject(const ClassId& id, uint32_t context, int32_t* result);

// OleRun on the object: true when it succeeded.
bool RunComObject(ComObject object);

// Releases the object.
void ReleaseComObject(ComObject object);

}  // namespace platform
