// The installer's own process and the programs it starts.
#pragma once

#include <stdint.h>

#include "common/text.h"

namespace platform {

// Show states handed to started programs (the SW_* values).
constexpr int kShowHide = 0;
constexpr int kShowNormal = 1;
constexpr int kShow = 5;

// GetModuleFileNameA of the process: the executable's full path.
Text ModulePath();

// GetCurrentDirectoryA.
Text CurrentDirectory();

// SetCurrentDirectoryA.
bool ChangeCurrentDirectory(const char* path);

// A started program; null means none.
using ProcessHandle = void*;

// CreateProcessA with no application name, the command line unchanged, no
// handle inheritance, no creation flags, this process's environment, the
// given working directory (null: this process's current directory), and
// STARTF_USESHOWWINDOW with showState. Null when the program could not be
// started.
ProcessHandle StartProcess(const char* commandLine, int showState, const char* workingDirectory);

// Waits without a time limit until the program has ended.
void WaitForProcess(ProcessHandle process);

// GetExitCodeProcess of an ended program: false when it cannot be read.
bool ProcessExitCode(ProcessHandle process, uint32_t* exitCode);

// Closes the program's thread and process handles.
void CloseProcess(ProcessHandle process);

// Restricts the DLL search of this process to the system folder, so that no
// DLL lying beside the executable is ever loaded (SetDefaultDllDirectories
// where Windows has it, and SetDllDirectoryA("")). Called first of all.
void RestrictDllSearch();

// SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX): the system
// shows no box of its own ("no disk in the drive") for this process and the
// programs it starts; the failing call returns its error instead.
void SuppressCriticalErrorBoxes();

// Writes text to the standard output the parent gave this program, or else to
// the console of the parent (a command prompt), when it has one; nothing
// otherwise. GUI programs have neither by themselves.
void WriteToParentConsole(const char* text);

// CreateMutexA with name, held until the process ends, its handle inherited
// by the programs the process starts, so that the name exists while any of
// them runs. False when the name already existed (another process made it or
// holds it) or it cannot be made; the last error says which.
bool ClaimNamedMutex(const char* name);

// ExitProcess: ends the process at once with exitCode.
[[noreturn]] void EndProcess(int exitCode);

// CreateThread with default security, the default stack size, no creation
// flags: body starts at once on a new thread, whose handle is closed at once
// (nobody waits for it or reads its exit code). False when no thread could be
// created.
bool StartThread(void (*body)());

// GetLastError of the calling thread.
uint32_t LastErrorCode();

// SetLastError of the calling thread.
void SetLastErrorCode(uint32_t code);

// The system's own message for an error code (FormatMessageA from the system,
// in the ANSI code page) without its line end; "" when the system has none.
Text SystemErrorText(uint32_t code);

// A millisecond clock for measuring durations, from the performance counter:
// GetTickCount advances in steps of about 16 ms, and under Wine on a loaded
// machine it measured a 50 ms Sleep as less than 40 ms. It wraps after 49
// days; differences stay right across the wrap.
uint32_t Milliseconds();

// Sleep: suspends the calling thread.
void Pause(uint32_t milliseconds);

// GetLocalTime, the parts a log needs.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime CurrentLocalTime();

// The running Windows' version and build ("10.0.19045"), as the system
// reports it without compatibility shims (RtlGetVersion); "" when unknown.
Text WindowsVersion();

// GetTempPathA: the user's temporary folder, ending with "\"; "" when none.
Text TempFolder();

}  // namespace platform
