// What a program started by the installation was given. Writes, to the file
// named by its first argument, its environment ("ENV NAME=value" a line),
// its current folder ("CWD ...") and its command line ("CMD ..."); with a
// second argument it reads that file whole and writes "READ <bytes>" (-1
// when it cannot). Exit code 0, or 2 when the report cannot be written.
#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  FILE* report = fopen(argv[1], "wb");
  if (!report) return 2;
  char* block = GetEnvironmentStringsA();
  for (const char* entry = block; *entry; entry += strlen(entry) + 1) {
    fprintf(report, "ENV %s\n", entry);
  }
  FreeEnvironmentStringsA(block);
  char folder[2 * MAX_PATH];
  GetCurrentDirectoryA(sizeof(folder), folder);
  fprintf(report, "CWD %s\nCMD %s\n", folder, GetCommandLineA());
  if (argc > 2) {
    long bytes = -1;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char piece[4096];
      DWORD got = 0;
      bytes = 0;
      while (ReadFile(file, piece, sizeof(piece), &got, nullptr) && got > 0) bytes += got;
      CloseHandle(file);
    }
    fprintf(report, "READ %ld\n", bytes);
  }
  return fclose(report) == 0 ? 0 : 2;
}
