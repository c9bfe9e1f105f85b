// The environment and the command lines of the programs the installation
// starts with its rights: the machine's own environment and what the system
// says, so that nothing of the signed-in user's environment (a "windir" of
// their own, a PATH through their folders, their temporary folder) steers them.
#pragma once

#include "common/text.h"
#include "install/install_report.h"

// The system's places the environment is made of, each without a trailing
// "\": the system folder, the Windows folder, and the temporary folder that
// only administrators may change.
struct ChildPlaces {
  Text systemFolder;
  Text windowsFolder;
  Text tempFolder;
};

// The whole environment block for the installation's programs, sorted by
// name as Windows sorts one (upper-cased): the machine's own environment,
// the one Windows gives a process of the system (platform::MachineEnvironment:
// ProgramFiles, CommonProgramFiles, ProgramData, PROCESSOR_ARCHITECTURE,
// NUMBER_OF_PROCESSORS, OS, COMPUTERNAME, ...; nothing of the signed-in
// user's), with these of ours in place of the machine's: ComSpec (the
// system's cmd.exe), NoDefaultCurrentDirectoryInExePath=1 (cmd.exe then finds
// a bare command such as "reg" only along PATH, never in the current folder),
// PATH of the system folder, the Windows folder and the system's Wbem folder,
// PATHEXT, SystemDrive, SystemRoot and windir (the Windows folder), TEMP and
// TMP. Where the machine's environment cannot be read, ours alone (logged).
// Each "NAME=value" ends with a zero byte, and the block with one more (the
// Text's own terminator).
Text ChildEnvironment(const ChildPlaces& places);

// The prefix of the installer's own folders: the programs' temporary
// folder, and the folders of set-aside files on the install volume.
extern const char kSetupFolderPrefix[];

// Makes a new folder "<parent>\<prefix>-<32 hexadecimal digits>" that only
// administrators may change (platform::MakeAdminOnlyFolder) from its
// creation on, the digits from the system's random numbers, so that nobody
// can foretell the name: a folder somebody made first under every name we
// could pick neither stops us nor leads us into theirs. A name that is taken
// is passed over for another, a few times. noteFirst (when given) hears each
// name before the folder is made, so that a record of it exists even if the
// process ends right after; a false answer stops it. Its path, or "" with
// the reason as the last error code when none could be made.
Text MakePrivateFolder(const Text& parent, const char* prefix, bool (*noteFirst)(const Text& folder) = nullptr);

// True when the last level of folder is a name MakePrivateFolder gives with
// prefix ("<prefix>-" and 32 hexadecimal digits): what a journal line may
// name as a folder of ours to take away with what it holds.
bool IsPrivateFolderName(const Text& folder, const char* prefix);

// MakePrivateFolder in "<windowsFolder>\Temp".
Text MakePrivateTempFolder(const Text& windowsFolder, const char* prefix,
                           bool (*noteFirst)(const Text& folder) = nullptr);

// The command line that runs the script at scriptPath through the system's
// command interpreter at cmdPath: "/d" (no AutoRun command of the registry
// runs before it), "/v:off" (no "!" of a path is expanded, whatever the
// registry asks), and "/c" with the script's path in two pairs of quotes, of
// which cmd.exe takes away the outer pair.
Text ScriptCommandLine(const Text& cmdPath, const Text& scriptPath);

// How the installation's programs are started: the system folder they are
// taken from (without a trailing "\") and the environment block they get.
struct ProgramSetting {
  Text systemFolder;
  Text environment;
};

// Starts program by its full path with commandLine in workingDirectory and
// setting's environment, waits for its end and logs the command line, the
// working folder, the exit code and the time it took, or why it could not
// start.
ProgramRun RunInstallationProgram(const Text& program, const Text& commandLine, int showState,
                                  const Text& workingDirectory, const ProgramSetting& setting);
