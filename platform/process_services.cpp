/*
 * Thin services over the platform layer. Message-box results become button indices. Programs are
 * started and waited for, and an exit code that cannot be read is reported as 0xFFFFFFFF. A folder
 * check decides whether a program lying in that folder may run.
 */
#include "platform/process_services.h"

#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/program_start.h"
#include "platform/shell.h"
#include "platform/system_facts.h"

const char kDefaultCaption[] = "信息：";

int ButtonIndexFromResult(int result) {
  switch (result) {
    case platform::kIdOk: return kButtonOk;
    case platform::kIdCancel: return kButtonCancel;
    case platform::kIdAbort: return kButtonAbort;
    case platform::kIdRetry: return kButtonRetry;
    case platform::kIdIgnore: return kButtonIgnore;
    case platform::kIdYes: return kButtonYes;
    case platform::kIdNo: return kButtonNo;
    default: return kButtonOk;
  }
}

int ShowMessageBox(const char* text, uint32_t style, const char* caption) {
  if (!caption) caption = kDefaultCaption;
  // Task-modal is added unless system-modal was asked for; for example, kStyleYesNo (0x4) becomes
  // 0x2004.
  if (!(style & kStyleSystemModal)) style |= kStyleTaskModal;
  return ButtonIndexFromResult(platform::MessageBoxOverWindow(text, caption, style));
}

void OpenWithShell(const char* path) { platform::OpenDocument(path); }

bool LaunchProcess(const char* commandLine, int showState, const char* workingDirectory,
                   uint32_t* exitCode) {
  platform::ProcessHandle process = platform::StartProcess(commandLine, showState, workingDirectory);
  if (!process) return false;
  platform::WaitForProcess(process);
  // An exit code that cannot be read counts as a failure of the program.
  if (exitCode && !platform::ProcessExitCode(process, exitCode)) *exitCode = 0xFFFFFFFFu;
  platform::CloseProcess(process);
  return true;
}

bool RunProgram(const char* program, const char* commandLine, int showState,
                const char* workingDirectory, const char* environment, uint32_t* exitCode) {
  platform::ProcessHandle process =
      platform::StartProgram(program, commandLine, showState, workingDirectory, environment);
  if (!process) return false;
  platform::WaitForProcess(process);
  // An exit code that cannot be read counts as a failure of the program.
  if (!platform::ProcessExitCode(process, exitCode)) *exitCode = 0xFFFFFFFFu;
  platform::CloseProcess(process);
  return true;
}

bool DllsBesideProgramCannotBePlanted(const char* folder) {
  // When DLL directories are available, the folder is not examined at all.
  if (platform::DllDirectoriesAvailable()) return true;
  Text path(folder);
  // A bare drive such as "C:" names the current directory on that drive, so it is turned into the
  // root "C:\".
  if (path.size() == 2 && path.c_str()[1] == ':') path += "\\";
  platform::FileHandle held = platform::HoldPath(path.c_str(), false);
  platform::Control control = {false, true};
  bool read = held && platform::ReadControl(held, &control);
  // The handle is closed whether or not the read worked.
  if (held) platform::CloseFile(held);
  // False when the folder cannot be held or its control cannot be read; otherwise ownerTrusted
  // must be set and othersMayWrite clear.
  return read && control.ownerTrusted && !control.othersMayWrite;
}
