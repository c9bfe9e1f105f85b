// One extraction under Wine, for bench/extract_many.sh to set against
// bench_extract_floor: extracts the archive into a folder that does not exist
// yet and prints the seconds the call took and the count of files below the
// folder afterwards. Bare, it times ExtractArchive alone; with "checked", the
// extraction as the installation runs it (ExtractApplication: every new
// folder and file noted in the journal first, each file through the rule
// that keeps the user's files), with a journal begun and committed untimed.
// usage: bench_extract_once ARCHIVE.zip FRESH_FOLDER [checked]
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "install/application_files.h"
#include "install/install_journal.h"
#include "install/installation_record.h"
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
  bool checked = argc == 4 && strcmp(argv[3], "checked") == 0;
  if (argc != 3 && !checked) {
    fprintf(stderr, "usage: bench_extract_once ARCHIVE.zip FRESH_FOLDER [checked]\n");
    return 2;
  }
  const std::string out = argv[2];
  if (GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES) {
    fprintf(stderr, "bench_extract_once: %s exists already\n", out.c_str());
    return 1;
  }
  const Text place = (out + "\\").c_str();
  InstallFailure failure;
  if (checked) {
    if (!BeginJournal(place, &failure)) {
      fprintf(stderr, "bench_extract_once: no journal: %s\n", failure.reason.c_str());
      return 1;
    }
    NoteMachineBeforeInstall(place);
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  Text why;
  uint32_t error = 0;
  int result = checked ? ExtractApplication(argv[1], ApplicationExtraction{place, false, nullptr}, &why, &error)
                       : ExtractArchive(argv[1], place.c_str());
  QueryPerformanceCounter(&end);
  if (checked && !CommitJournal()) fprintf(stderr, "bench_extract_once: the journal was not let go\n");
  if (result != 1) {
    fprintf(stderr, "bench_extract_once: the extraction gave %d %s\n", result, why.c_str());
    return 1;
  }
  printf("%.4f %d\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart, CountFiles(out));
  return 0;
}
