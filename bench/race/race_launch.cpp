// The install race's stopwatch, run under Wine: starts one installer with the
// rest of its own command line, waits for it to end and prints how long the
// process lived (from CreateProcess to its end, read with the performance
// counter) and its peak working set, then ends with the installer's exit code.
// The peak is the process's own high-water mark (PeakWorkingSetSize), read
// every few milliseconds while it runs, since the counters of a process that
// has ended may no longer be there under Wine.
//
// usage: race_launch PROGRAM [ARGUMENTS...]   the command line is passed on as is
//        race_launch --idle                   the warm-up: makes sure the desktop
//                                             window is there, then ends
// Prints one line: "race_launch: exit=N seconds=S peak_working_set=BYTES"
// (the installer's own console output may come before it); exit code 99
// and a message when the program could not be started.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <string.h>

namespace {

constexpr DWORD kPollMilliseconds = 5;
constexpr int kNotStarted = 99;

// The command line after this program's own name (quoted or not), blanks
// before it skipped.
const char* ArgumentsAfterProgramName(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

// The process's peak working set so far, or 0 when it cannot be read.
SIZE_T PeakWorkingSet(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

}  // namespace

int main() {
  const char* arguments = ArgumentsAfterProgramName(GetCommandLineA());
  if (*arguments == 0) {
    fprintf(stderr, "usage: race_launch PROGRAM [ARGUMENTS...] | race_launch --idle\n");
    return 2;
  }
  // Wine starts the desktop (explorer.exe /desktop) for the first program of
  // a prefix that needs a window, which takes most of a second; on Windows it
  // is always there. The warm-up brings it up, so that no installer pays it.
  if (strcmp(arguments, "--idle") == 0) return GetDesktopWindow() ? 0 : 1;
  // CreateProcessA may write into the command line it is given.
  static char commandLine[32768];
  snprintf(commandLine, sizeof(commandLine), "%s", arguments);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    fprintf(stderr, "race_launch: cannot start %s (error %lu)\n", arguments, GetLastError());
    return kNotStarted;
  }
  SIZE_T peak = 0;
  while (WaitForSingleObject(process.hProcess, kPollMilliseconds) == WAIT_TIMEOUT) {
    SIZE_T now = PeakWorkingSet(process.hProcess);
    if (now > peak) peak = now;
  }
  QueryPerformanceCounter(&end);
  SIZE_T last = PeakWorkingSet(process.hProcess);
  if (last > peak) peak = last;
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("race_launch: exit=%lu seconds=%.6f peak_working_set=%llu\n", exitCode,
         static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart,
         static_cast<unsigned long long>(peak));
  return static_cast<int>(exitCode);
}
