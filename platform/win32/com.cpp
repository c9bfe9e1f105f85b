/*
 * Wraps OLE and COM setup and object creation behind the platform's opaque types. A class given as
 * text becomes a ClassId holding CLSID bytes. CreateComObject makes it and returns its IUnknown as
 * a ComObject, RunComObject puts it in the running state, and ReleaseComObject drops the
 * reference. Failures carry the HRESULT, as the last error code or in *result.
 */
#include "platform/com.h"

#include <windows.h>
#include <ole2.h>

#include <stdlib.h>
#include <string.h>

namespace platform {

void InitializeOle() { OleInitialize(nullptr); }

void UninitializeOle() { OleUninitialize(); }

bool InitializeCom() {
  HRESULT result = CoInitialize(nullptr);
  if (SUCCEEDED(result)) return true;  // S_FALSE too: the apartment already existed
  SetLastError(static_cast<DWORD>(result));
  return false;
}

void UninitializeCom() { CoUninitialize(); }

bool ClassIdFromText(const char* text, ClassId* id) {
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return false;
  wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * length));
  if (!wide) return false;
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
  CLSID clsid;
  // Text starting with "{" is parsed as a braced CLSID string; anything else is looked up as a
  // ProgID.
  HRESULT result = text[0] == '{' ? CLSIDFromString(wide, &clsid) : CLSIDFromProgID(wide, &clsid);
  free(wide);
  if (FAILED(result)) return false;
  memcpy(id->bytes, &clsid, sizeof(clsid));
  return true;
}

ComObject CreateComObject(const ClassId& id, uint32_t context, int32_t* result) {
  CLSID clsid;
  memcpy(&clsid, id.bytes, sizeof(clsid));
  IUnknown* object = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown,
                                reinterpret_cast<void**>(&object));
  *result = static_cast<int32_t>(hr);
  // The HRESULT reaches the caller through *result even on success, so S_OK and other success
  // codes can be told apart.
  return SUCCEEDED(hr) ? object : nullptr;
}

bool RunComObject(ComObject object) { return SUCCEEDED(OleRun(static_cast<IUnknown*>(object))); }

void ReleaseComObject(ComObject object) { static_cast<IUnknown*>(object)->Release(); }

}  // namespace platform
