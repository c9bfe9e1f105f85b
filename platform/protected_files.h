// Files and folders that only administrators control: the installer's own
// temporary programs, made new with a descriptor of their own and kept
// against writers until their user has ended, and folders held open while the
// installation relies on where their paths lead.
#pragma once

#include <stdint.h>

#include "common/text.h"
#include "platform/files.h"

namespace platform {

// CreateFileA(GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
// FILE_FLAG_OPEN_REPARSE_POINT) with a protected descriptor that grants full
// control to Administrators and SYSTEM, reading and running to Users, and
// nothing else to anybody: only administrators may change it. Never
// opens an existing file and never follows a link at path: null
// (ERROR_FILE_EXISTS) when anything is there, or when it cannot be made.
FileHandle CreateAdminOnlyFile(const char* path);

// CreateFileA(GENERIC_WRITE, no sharing, CREATE_NEW, FILE_ATTRIBUTE_NORMAL |
// FILE_FLAG_OPEN_REPARSE_POINT) with the descriptor its folder passes on:
// a new file, never an existing one opened over, nor a link followed at
// path. Null when anything is there (ERROR_FILE_EXISTS) or it cannot be made.
FileHandle CreateNewFile(const char* path);

// Trades the write handle of a file just written for a read handle that lets
// others read and run the file while nobody may write, rename or delete it
// (ReOpenFile for reading, sharing read and write while the writer is still
// open; the writer closed; ReOpenFile again, sharing read alone). The writer
// is closed in every case. Null when the file could not be kept.
FileHandle KeepReadOnly(FileHandle writer);

// Deletes the file that held (a handle KeepReadOnly gave) holds, through it,
// so that at no moment between letting it go and deleting it can another
// process open it: a second reader opened from held (ReOpenFile) that shares
// delete takes its place, a third handle opened from that one for DELETE
// marks the file for deletion (SetFileInformationByHandle,
// FileDispositionInfo), and all are closed; the file goes with the last
// handle. held is closed in every case. False, with the reason as the last
// error code, when the file could not be marked (another process still has
// it open without sharing delete): it then stays where it is.
bool DeleteHeldFile(FileHandle held);

// CreateDirectoryA with a protected descriptor that grants full control to
// Administrators and SYSTEM alone and that everything made inside inherits.
// False when anything exists at path (a link included) or it cannot be made.
bool MakeAdminOnlyFolder(const char* path);

// The protected descriptors the installer gives folders of its own that
// others could otherwise change. Neither lets anyone but Administrators and
// SYSTEM rename, delete or replace the folder, add folders to it or change
// its descriptor.
enum class FolderRights {
  kAdminOnly,    // Users read and run what it holds, and nothing more
  kApplication,  // also: Users add files to it and to the folders it holds,
                 // and change and delete the files in them (a program's data
                 // beside it), but no folder, and no file with a descriptor
                 // of its own (the programs)
};

// CreateDirectoryA with the protected descriptor of rights, inherited by what
// is made inside. False when anything exists at path (a link included) or it
// cannot be made.
bool MakeFolderWithRights(const char* path, FolderRights rights);

// The DACL of an open folder as descriptor text (SDDL, its protection and
// inheritance flags included), to be given back with WriteFolderDacl; false
// when it cannot be read.
bool ReadFolderDacl(FileHandle handle, Text* dacl);

// Gives the folder held with relabel (HoldPath) the protected descriptor of
// rights (SetKernelObjectSecurity): only the folder itself changes, what it
// holds keeps its own descriptor, and what is made in it later inherits.
// False, with the reason as the last error code, when it cannot be written.
bool WriteFolderRights(FileHandle handle, FolderRights rights);

// Gives the folder held with relabel the DACL that ReadFolderDacl read.
bool WriteFolderDacl(FileHandle handle, const char* dacl);

// CreateFileA on the file or folder at path itself (FILE_FLAG_BACKUP_SEMANTICS
// and FILE_FLAG_OPEN_REPARSE_POINT: a link is opened, not followed) for its
// attributes and security, sharing read and write but not delete: while it is
// held, nobody can rename or delete it. With relabel it is also opened for
// WRITE_OWNER and WRITE_DAC, which changing its label and its DACL need. Null
// on failure.
FileHandle HoldPath(const char* path, bool relabel);

// GetFileInformationByHandle: the attributes of an open file or folder, or
// kInvalidAttributes when they cannot be read.
uint32_t HeldAttributes(FileHandle handle);

// GetFinalPathNameByHandleA (normalised, with the drive letter) without its
// "\\?\" prefix ("\\?\UNC\server\..." is given as "\\server\..."): where the
// open file or folder really is. "" when it cannot be told.
Text FinalPath(FileHandle handle);

// Who controls an open file or folder, read from its owner and its DACL
// (GetSecurityInfo).
struct Control {
  bool ownerTrusted;    // owned by Administrators, SYSTEM or TrustedInstaller
  bool othersMayWrite;  // some other account may write or append to it (add
                        // entries to a folder), delete it or change its
                        // descriptor; also when it has no DACL at all
};

// Reads who controls the open file or folder; false when its descriptor
// cannot be read.
bool ReadControl(FileHandle handle, Control* control);

// Integrity levels (the last part of a label's SID) and label policies.
constexpr uint32_t kIntegrityMedium = 0x2000;
constexpr uint32_t kIntegrityHigh = 0x3000;
constexpr uint32_t kLabelNoWriteUp = 0x1;

// A mandatory label: absent, or an integrity level with a policy and the
// label ACE's inheritance flags.
struct Label {
  bool present;
  uint32_t level;
  uint32_t policy;
  uint32_t flags;
};

// The mandatory label of an open folder (GetSecurityInfo with
// LABEL_SECURITY_INFORMATION); false when it cannot be read.
bool ReadLabel(FileHandle handle, Label* label);

// SetKernelObjectSecurity with LABEL_SECURITY_INFORMATION on a folder held
// with relabel: gives it label, or takes its label away when label.present is
// false. Nothing below the folder changes. A high label with no-write-up keeps
// every program below administrators' integrity (any other user, and the
// installing user's programs that are not elevated) from adding, renaming or
// changing entries of the folder or the folder itself, whatever its DACL says.
bool WriteLabel(FileHandle handle, const Label& label);

}  // namespace platform
