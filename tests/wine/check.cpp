/*
 * Runs the Wine integration cases that WINE_TEST registered during static initialization, one
 * after another in registration order, and counts a case as failed when ReportFailure was called
 * at least once while it ran. ScratchFolder gives each case an emptied folder under C:\wine-tests,
 * using the recursive RemoveTree to clear what an earlier run left there.
 */
#include "tests/wine/check.h"

#include <windows.h>

namespace {

// Head and tail of a singly linked list; appending at the tail is what keeps the run order equal
// to the registration order.
WineCase* first = nullptr;
WineCase* last = nullptr;
// Reset by main before each case and raised by ReportFailure, so only the checks of the running
// case count.
int failuresInCase = 0;

// Removes a folder and everything in it.
void RemoveTree(const char* path) {
  char pattern[1024];
  snprintf(pattern, sizeof(pattern), "%s\\*", path);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
      char child[1024];
      snprintf(child, sizeof(child), "%s\\%s", path, found.cFileName);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // Clears attributes such as read-only, which would otherwise make DeleteFileA fail.
        SetFileAttributesA(child, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path);
}

}  // namespace

void RegisterWineCase(WineCase* c) {
  if (last) {
    last->next = c;
  } else {
    first = c;
  }
  last = c;
}

void ReportFailure(const char* file, int line, const char* what) {
  printf("  FAILED %s:%d: %s\n", file, line, what);
  fflush(stdout);
  ++failuresInCase;
}

const char* ScratchFolder(const char* name) {
  // One static buffer: each call overwrites the path the previous call returned, so callers copy
  // it (the tests put it into a Text).
  static char path[512];
  CreateDirectoryA("C:\\wine-tests", nullptr);
  snprintf(path, sizeof(path), "C:\\wine-tests\\%s", name);
  RemoveTree(path);
  CreateDirectoryA(path, nullptr);
  return path;
}

int main() {
  int passed = 0;
  int failed = 0;
  for (WineCase* c = first; c; c = c->next) {
    failuresInCase = 0;
    printf("[ RUN  ] %s\n", c->name);
    fflush(stdout);
    c->run();
    if (failuresInCase) {
      ++failed;
      printf("[ FAIL ] %s\n", c->name);
    } else {
      ++passed;
      printf("[  OK  ] %s\n", c->name);
    }
  }
  printf("%d passed, %d failed\n", passed, failed);
  // Exit code 1 as soon as one case failed, so a runner can tell from the code alone.
  return failed ? 1 : 0;
}
