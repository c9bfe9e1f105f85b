// What the system says about itself and about this process, never taken from
// the environment that the signed-in user can set.
#pragma once

#include <stdint.h>

#include "common/text.h"

namespace platform {

// GetSystemDirectoryA: the system folder ("C:\Windows\system32"), without a
// trailing "\"; "" when it cannot be read.
Text SystemFolder();

// GetSystemWindowsDirectoryA: the Windows folder shared by every user
// ("C:\Windows"), without a trailing "\"; "" when it cannot be read.
Text WindowsFolder();

// The environment Windows gives a process of the system itself, not of a
// user: CreateEnvironmentBlock without a token and without this process's own
// variables (userenv.dll, loaded by its full path in the system folder at run
// time). It holds the machine's variables (those of the Session Manager's
// Environment key, such as NUMBER_OF_PROCESSORS, OS and PROCESSOR_*) and the
// ones Windows defines for every process (ProgramFiles, CommonProgramFiles,
// ProgramData, ALLUSERSPROFILE, COMPUTERNAME, ...), nothing of the signed-in
// user's. Given as ANSI "NAME=value" texts, each ended by a zero byte, in the
// order Windows made them; a name that starts with "=" and a text the ANSI
// code page cannot hold are left out. "" with the reason as the last error
// code when it cannot be made.
Text MachineEnvironment();

// RtlGenRandom (advapi32's SystemFunction036): size bytes from the system's
// random number generator, the one the system's cryptography draws from, so
// that nobody can foretell them. False when the system gave none.
bool RandomBytes(unsigned char* buffer, uint32_t size);

// GetDriveTypeA values.
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveNoRootDirectory = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
constexpr uint32_t kDriveCdRom = 5;
constexpr uint32_t kDriveRamDisk = 6;

// GetDriveTypeA of a root ("C:\", "\\server\share\").
uint32_t DriveType(const char* root);

// The volume keeps the descriptors of its files (NTFS, ReFS; not FAT).
constexpr uint32_t kVolumePersistentAcls = 0x8;

// GetVolumeInformationA of a root: its file system flags in *flags. False,
// with the reason as the last error code, when the volume cannot be asked.
bool VolumeFlags(const char* root, uint32_t* flags);

// TokenElevationType of this process.
constexpr int kElevationUnknown = 0;
constexpr int kElevationDefault = 1;  // no split token: UAC off, the built-in Administrator
constexpr int kElevationFull = 2;     // elevated; the user also has an unelevated token
constexpr int kElevationLimited = 3;  // not elevated

// The elevation type of this process's token; kElevationUnknown when it
// cannot be read (Windows before Vista).
int ElevationType();

// SetProcessMitigationPolicy(ProcessRedirectionTrustPolicy) with enforcement,
// looked up at run time: from then on this process follows no junction that a
// non-administrator made. True when Windows took it; false, with the reason as
// the last error code, where it has no such policy (before Windows 10 22H2).
bool TrustOnlyAdministratorsRedirections();

// Whether kernel32 has SetDefaultDllDirectories (Windows 8 and later, Vista
// and 7 with KB2533623); without it a later DLL load may search the
// installer's own folder.
bool DllDirectoriesAvailable();

}  // namespace platform
