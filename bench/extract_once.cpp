// One ExtractArchive under Wine, for bench/extract_many.sh to set against
// bench_extract_floor: extracts the archive into a folder that does not exist
// yet and prints the seconds the call took and the count of files below the
// folder afterwards.
// usage: bench_extract_once ARCHIVE.zip FRESH_FOLDER
#include <windows.h>

#include <stdio.h>

#include <string>

#include "payload/archive.h"

namespace {

// The count of files below folder, in every level.
int CountFiles(const std::string& folder) {
  int files = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? CountFiles(folder + "\\" + name) : 1;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_extract_once ARCHIVE.zip FRESH_FOLDER\n");
    return 2;
  }
  const std::string out = argv[2];
  if (GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES) {
    fprintf(stderr, "bench_extract_once: %s exists already\n", out.c_str());
    return 1;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  int result = ExtractArchive(argv[1], (out + "\\").c_str());
  QueryPerformanceCounter(&end);
  if (result != 1) {
    fprintf(stderr, "bench_extract_once: ExtractArchive gave %d\n", result);
    return 1;
  }
  printf("%.4f %d\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart, CountFiles(out));
  return 0;
}
