// Stand-in for the ODBC driver DLL (OdbcFb.dll).
//
// It loads and unloads cleanly and exports two entry points of the ODBC
// driver interface, which refuse every request: the stand-in has no database
// connection to offer.

#include <windows.h>
#include <sql.h>

// Nothing to set up or tear down per process or thread.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

// Allocates no handle: clears the output and returns SQL_ERROR.
extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE* output) {
  if (output != nullptr) *output = SQL_NULL_HANDLE;
  return SQL_ERROR;
}

// No handle was ever handed out, so every handle is invalid.
extern "C" SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE) {
  return SQL_INVALID_HANDLE;
}
