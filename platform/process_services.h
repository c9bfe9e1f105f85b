// Services that the wizard's buttons and the install worker share: message
// boxes, opening files with the shell, starting a program and waiting for it.
#pragma once

#include <stdint.h>

// Message box styles the installer passes.
constexpr uint32_t kStyleOk = 0x0;
constexpr uint32_t kStyleRetryCancel = 0x5;
constexpr uint32_t kStyleYesNo = 0x4;
constexpr uint32_t kStyleError = 0x10;
constexpr uint32_t kStyleSystemModal = 0x1000;
constexpr uint32_t kStyleTaskModal = 0x2000;

// 0-based button indices that ShowMessageBox returns.
constexpr int kButtonOk = 0;
constexpr int kButtonCancel = 1;
constexpr int kButtonAbort = 2;
constexpr int kButtonRetry = 3;
constexpr int kButtonIgnore = 4;
constexpr int kButtonYes = 5;
constexpr int kButtonNo = 6;

// Caption used when the caller gives none.
extern const char kDefaultCaption[];

// Maps a MessageBoxA result to the 0-based button index (unknown results, and
// a failed box, give 0).
int ButtonIndexFromResult(int result);

// Shows a modal box (task-modal unless style asks for system-modal), owned by
// the wizard window when called on its thread, and returns the pressed
// button's 0-based index. caption may be null.
int ShowMessageBox(const char* text, uint32_t style, const char* caption);

// Opens path with its file type's default action; failures are not reported.
void OpenWithShell(const char* path);

// Starts commandLine exactly as given and waits for the program's end. The
// program runs in workingDirectory, or in the installer's current directory
// when it is null; *exitCode, when asked for, receives its exit code. False,
// at once, when it cannot be started (the reason is the last error code).
bool LaunchProcess(const char* commandLine, int showState, const char* workingDirectory = nullptr,
                   uint32_t* exitCode = nullptr);

// Starts program by its full path (nothing is searched for) with commandLine,
// the environment block environment (see platform::StartProgram) and
// workingDirectory, and waits for its end; *exitCode receives its exit code.
// False, at once, when it cannot be started (the reason is the last error
// code).
bool RunProgram(const char* program, const char* commandLine, int showState,
                const char* workingDirectory, const char* environment, uint32_t* exitCode);

// Whether DLLs beside a program of ours in folder cannot have been planted by
// others. Where Windows lacks SetDefaultDllDirectories (Vista and 7 without
// KB2533623), DLLs that Windows' own DLLs load later may still be looked for
// in the program's folder, and one that somebody left there would run with
// our rights: then it holds only when nobody but administrators may change
// the folder. True when the program may run.
bool DllsBesideProgramCannotBePlanted(const char* folder);
