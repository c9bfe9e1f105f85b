#include "platform/protected_files.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string.h>

namespace platform {

namespace {

// Full control for Administrators and SYSTEM; reading and running (FRFX:
// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE) for Users, so that an unelevated
// caller such as the list of installed programs can open the uninstaller to
// start it and ask for elevation; nothing else for anybody, nothing inherited
// from the folder above (P). No owner is named: an elevated administrator's
// files are owned by Administrators anyway, and naming one would make the
// call fail in a process that may not assign it.
const char kAdminOnlyFile[] = "D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FRFX;;;BU)";
// The same for a folder, inherited by its files and folders (OICI).
const char kAdminOnlyFolder[] = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// Folders of the installation where others could change them: no ACE for
// anyone but Administrators, SYSTEM and Users, nothing from above (P). Users
// get reading and running (FRFX) in both; in the application's folders also
// adding files (0x2, FILE_ADD_FILE, on this folder and the folders below:
// CI) and modifying files (0x1301bf: reading, writing, running, deleting;
// files only: OIIO), never adding folders (FILE_ADD_SUBDIRECTORY) or
// deleting what a folder holds (FILE_DELETE_CHILD).
const char kAdminOnlyRights[] = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)";
const char kApplicationRights[] =
    "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)(A;CI;0x2;;;BU)(A;OIIO;0x1301bf;;;BU)";

const char* RightsText(FolderRights rights) {
  return rights == FolderRights::kApplication ? kApplicationRights : kAdminOnlyRights;
}

FileHandle FromWin32(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<FileHandle>(handle);
}

// The security descriptor for sddl, freed with LocalFree; null on failure.
PSECURITY_DESCRIPTOR Descriptor(const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return nullptr;
  }
  return descriptor;
}

}  // namespace

FileHandle CreateAdminOnlyFile(const char* path) {
  PSECURITY_DESCRIPTOR descriptor = Descriptor(kAdminOnlyFile);
  if (!descriptor) return nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  // CREATE_NEW fails on any name that exists; with FILE_FLAG_OPEN_REPARSE_POINT
  // a link at the name counts as existing instead of being followed to create
  // its target.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return FromWin32(file);
}

FileHandle CreateNewFile(const char* path) {
  return FromWin32(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileHandle KeepReadOnly(FileHandle writer) {
  // A handle's sharing cannot change, and a reader that refused to share
  // writing could not open while the writer is open. So the reader that
  // shares writing bridges the moment between the writer's close and the
  // final reader's open: at no time is the file unheld. (A held writer would
  // make CreateProcess fail: it opens the program sharing read and delete.)
  HANDLE bridge = ReOpenFile(static_cast<HANDLE>(writer), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  DWORD error = GetLastError();
  CloseHandle(static_cast<HANDLE>(writer));
  if (bridge == INVALID_HANDLE_VALUE) {
    SetLastError(error);
    return nullptr;
  }
  HANDLE reader = ReOpenFile(bridge, GENERIC_READ, FILE_SHARE_READ, 0);
  error = GetLastError();
  CloseHandle(bridge);
  SetLastError(error);
  return FromWin32(reader);
}

bool DeleteHeldFile(FileHandle held) {
  // Sharing delete only from now on, when its user has ended: while it was in
  // use, nobody could delete or rename it.
  HANDLE reader = ReOpenFile(static_cast<HANDLE>(held), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  DWORD error = GetLastError();
  CloseHandle(static_cast<HANDLE>(held));
  if (reader == INVALID_HANDLE_VALUE) {
    SetLastError(error);
    return false;
  }
  HANDLE deleter = ReOpenFile(reader, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  bool marked = false;
  error = GetLastError();
  if (deleter != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    marked = SetFileInformationByHandle(deleter, FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != 0;
    error = GetLastError();
    CloseHandle(deleter);
  }
  CloseHandle(reader);
  if (!marked) SetLastError(error);
  return marked;
}

namespace {

// CreateDirectoryA with the descriptor sddl; the contract of MakeAdminOnlyFolder.
bool MakeFolderWith(const char* path, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = Descriptor(sddl);
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  BOOL made = CreateDirectoryA(path, &attributes);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made != 0;
}

}  // namespace

bool MakeAdminOnlyFolder(const char* path) { return MakeFolderWith(path, kAdminOnlyFolder); }

bool MakeFolderWithRights(const char* path, FolderRights rights) {
  return MakeFolderWith(path, RightsText(rights));
}

bool ReadFolderDacl(FileHandle handle, Text* dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                 &descriptor);
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return false;
  }
  char* text = nullptr;
  bool converted = ConvertSecurityDescriptorToStringSecurityDescriptorA(
                       descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) != 0;
  DWORD error = GetLastError();
  if (converted) *dacl = Text(text);
  if (text) LocalFree(text);
  LocalFree(descriptor);
  SetLastError(error);
  return converted;
}

bool WriteFolderDacl(FileHandle handle, const char* dacl) {
  PSECURITY_DESCRIPTOR descriptor = Descriptor(dacl);
  if (!descriptor) return false;
  // The kernel's own call sets this one object: SetSecurityInfo would also
  // walk what the folder holds to pass inherited entries on, by path.
  BOOL written = SetKernelObjectSecurity(static_cast<HANDLE>(handle), DACL_SECURITY_INFORMATION,
                                         descriptor);
  DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return written != 0;
}

bool WriteFolderRights(FileHandle handle, FolderRights rights) {
  return WriteFolderDacl(handle, RightsText(rights));
}

FileHandle HoldPath(const char* path, bool relabel) {
  DWORD access = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
  if (relabel) access |= WRITE_OWNER | WRITE_DAC;
  return FromWin32(CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

uint32_t HeldAttributes(FileHandle handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &information)) {
    return kInvalidAttributes;
  }
  return information.dwFileAttributes;
}

Text FinalPath(FileHandle handle) {
  // A GBK path of the longest length Windows allows takes twice its characters.
  char buffer[2 * MAX_PATH + 16];
  DWORD length = GetFinalPathNameByHandleA(static_cast<HANDLE>(handle), buffer, sizeof(buffer),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof(buffer)) return Text();
  if (strncmp(buffer, "\\\\?\\UNC\\", 8) == 0) return Text("\\\\") + (buffer + 8);
  if (strncmp(buffer, "\\\\?\\", 4) == 0) return Text(buffer + 4);
  return Text(buffer, length);
}

namespace {

// True when sid is this process's own user and the process runs under Wine.
// Wine has one account, the Unix user, and reports it as the owner of every
// file and in its descriptors in place of Administrators: there is no other
// user whose folder it could be. Under Windows the installing user's own SID
// is not trusted, since their programs that are not elevated act as that SID.
bool WinesOnlyUser(PSID sid) {
  if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  bool same = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) &&
              EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
  CloseHandle(token);
  return same;
}

// The accounts that may change what the installer relies on: Administrators,
// SYSTEM and TrustedInstaller (the owner of Windows' own files).
bool IsTrustedAccount(PSID sid) {
  static const WELL_KNOWN_SID_TYPE kTrusted[] = {WinBuiltinAdministratorsSid, WinLocalSystemSid};
  for (WELL_KNOWN_SID_TYPE type : kTrusted) {
    if (IsWellKnownSid(sid, type)) return true;
  }
  PSID installer = nullptr;
  if (!ConvertStringSidToSidA("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                              &installer)) {
    return false;
  }
  bool same = EqualSid(sid, installer) != 0;
  LocalFree(installer);
  return same || WinesOnlyUser(sid);
}

// Rights that change a file or folder or what it holds: writing or appending
// data (adding files and folders to a folder), deleting it or its entries,
// its attributes (a folder with them can be made a junction), its descriptor
// or owner, and the generic rights that include these.
constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD |
                                  FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                  GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// True when an allowing ACE of dacl gives changing rights to an account that
// is not trusted. The owner's stand-ins (CREATOR OWNER, OWNER RIGHTS) count
// as the owner.
bool OthersMayWrite(PACL dacl, bool ownerTrusted) {
  if (!dacl) return true;  // no DACL: everybody may do everything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&header))) return true;
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // it applies to children only
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        ACCESS_ALLOWED_ACE* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!(ace->Mask & kChangingRights)) break;
        PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
        bool ownerStandIn =
            IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
        if (ownerStandIn ? !ownerTrusted : !IsTrustedAccount(sid)) return true;
        break;
      }
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        // Not used on files; whoever they name, they count as others.
        if (reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(header)->Mask & kChangingRights) {
          return true;
        }
        break;
      default:
        break;  // denying and auditing ACEs grant nothing
    }
  }
  return false;
}

}  // namespace

bool ReadControl(FileHandle handle, Control* control) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                 nullptr, &dacl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return false;
  }
  control->ownerTrusted = owner && IsTrustedAccount(owner);
  control->othersMayWrite = OthersMayWrite(dacl, control->ownerTrusted);
  LocalFree(descriptor);
  return true;
}

bool ReadLabel(FileHandle handle, Label* label) {
  PACL sacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                                 LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &sacl,
                                 &descriptor);
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return false;
  }
  *label = Label{false, 0, 0, 0};
  for (DWORD i = 0; sacl && i < sacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(sacl, i, reinterpret_cast<void**>(&header))) break;
    if (header->AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) continue;
    SYSTEM_MANDATORY_LABEL_ACE* ace = reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(header);
    PSID sid = reinterpret_cast<PSID>(&ace->SidStart);
    UCHAR parts = *GetSidSubAuthorityCount(sid);
    label->present = true;
    label->level = parts ? *GetSidSubAuthority(sid, parts - 1) : 0;
    label->policy = ace->Mask;
    label->flags = header->AceFlags;
    break;
  }
  LocalFree(descriptor);
  return true;
}

bool WriteLabel(FileHandle handle, const Label& label) {
  // A SACL holding at most the one label ACE: room for the ACL header, the
  // ACE and a SID with one sub-authority, with some to spare.
  alignas(DWORD) BYTE aclBuffer[128];
  PACL sacl = reinterpret_cast<PACL>(aclBuffer);
  if (!InitializeAcl(sacl, sizeof(aclBuffer), ACL_REVISION)) return false;
  if (label.present) {
    SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
    alignas(DWORD) BYTE sidBuffer[SECURITY_MAX_SID_SIZE];
    PSID sid = reinterpret_cast<PSID>(sidBuffer);
    if (!InitializeSid(sid, &mandatory, 1)) return false;
    *GetSidSubAuthority(sid, 0) = label.level;
    if (!AddMandatoryAce(sacl, ACL_REVISION, label.flags, label.policy, sid)) return false;
  }
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorSacl(&descriptor, TRUE, sacl, FALSE)) {
    return false;
  }
  // SetKernelObjectSecurity, not SetSecurityInfo: the latter would walk the
  // folder's whole tree to pass inheritable entries on, and a walk through a
  // folder that others may change can be led through their links.
  return SetKernelObjectSecurity(static_cast<HANDLE>(handle), LABEL_SECURITY_INFORMATION,
                                 &descriptor) != 0;
}

}  // namespace platform
