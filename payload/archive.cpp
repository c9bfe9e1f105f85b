#include "payload/archive.h"

#include <minizip/unzip.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "common/text.h"
#include "payload/safe_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"

namespace {

// Members are read, inflated and written in pieces of this size, so memory
// use does not grow with a member's size.
constexpr unsigned kPiece = 16384;

// Entry names this long or longer cannot become a Windows path anyway.
constexpr unsigned kNameBuffer = 1024;

// The ZIP local file header signature "PK" 03 04.
constexpr unsigned char kLocalHeader[4] = {'P', 'K', 3, 4};

// External attribute bits that mark a directory: the MS-DOS directory
// attribute, and the directory type of a Unix mode kept in the upper half.
constexpr uLong kDosDirectory = 0x10;
constexpr uLong kUnixDirectory = 0x40000000;

// --- The archive file as minizip reads it: one platform file handle -------
//
// minizip reads headers a byte at a time and seeks before every read, which
// would cost a system call per byte. The stream keeps the position itself and
// serves every read from two windows of the file, so that the walk through
// the central directory and the reading of a member (its local header and
// data) each keep a window of their own.

// Bytes of one window: two of minizip's 16 KB reads of member data.
constexpr uint32_t kWindow = 32768;

// A piece of the archive file held in memory.
struct Window {
  uint64_t start;   // file offset of data[0]
  uint32_t length;  // valid bytes; fewer than kWindow only at the end
  uint64_t used;    // the read it last served (a count), for replacing
  unsigned char data[kWindow];
};

// State of the one archive stream; minizip hands it back to every callback.
struct ArchiveStream {
  platform::FileHandle handle;
  bool failed;
  uint64_t position;  // where minizip reads next
  uint64_t reads;     // reads served so far
  Window windows[2];
};

// Opens the archive for reading, letting others read but not write it.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void* filename, int mode) {
  ArchiveStream* stream = static_cast<ArchiveStream*>(opaque);
  if (stream->handle || (mode & ZLIB_FILEFUNC_MODE_WRITE)) return nullptr;
  stream->handle = platform::OpenForRead(static_cast<const char*>(filename));
  return stream->handle ? stream : nullptr;
}

// Fills w with the file's bytes from position on: false after a failure.
bool FillWindow(ArchiveStream* stream, Window* w, uint64_t position) {
  w->start = position;
  w->length = 0;
  if (!platform::SeekFile(stream->handle, static_cast<int64_t>(position), 0, nullptr)) return false;
  while (w->length < kWindow) {
    uint32_t got = 0;
    if (!platform::ReadFromFile(stream->handle, w->data + w->length, kWindow - w->length, &got)) {
      w->length = 0;
      return false;
    }
    if (got == 0) break;  // the end of the file
    w->length += got;
  }
  return true;
}

// The window that holds the byte at position, or null.
Window* WindowAt(ArchiveStream* stream, uint64_t position) {
  for (Window& w : stream->windows) {
    if (position >= w.start && position - w.start < w.length) return &w;
  }
  return nullptr;
}

// Reads up to size bytes; fewer only at the end of the file, 0 after a
// failure.
uLong ZCALLBACK ReadStream(voidpf, voidpf opaque, void* buffer, uLong size) {
  ArchiveStream* stream = static_cast<ArchiveStream*>(opaque);
  unsigned char* out = static_cast<unsigned char*>(buffer);
  uLong total = 0;
  while (total < size && !stream->failed) {
    Window* w = WindowAt(stream, stream->position);
    if (!w) {
      // Refill the window that served a read longer ago.
      Window* windows = stream->windows;
      w = windows[0].used <= windows[1].used ? &windows[0] : &windows[1];
      if (!FillWindow(stream, w, stream->position)) stream->failed = true;
      if (w->length == 0) break;  // the end of the file, or a failure
    }
    w->used = ++stream->reads;
    uint32_t offset = static_cast<uint32_t>(stream->position - w->start);
    uLong count = w->length - offset;
    if (count > size - total) count = size - total;
    memcpy(out + total, w->data + offset, count);
    total += count;
    stream->position += count;
  }
  return stream->failed ? 0 : total;
}

// The archive is never written.
uLong ZCALLBACK WriteStream(voidpf, voidpf opaque, const void*, uLong) {
  static_cast<ArchiveStream*>(opaque)->failed = true;
  return 0;
}

// The current position.
ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf opaque) {
  return static_cast<ArchiveStream*>(opaque)->position;
}

// Moves the position; 0 on success as minizip expects. Only a move from the
// end asks the file for its size.
long ZCALLBACK SeekStream(voidpf, voidpf opaque, ZPOS64_T offset, int origin) {
  ArchiveStream* stream = static_cast<ArchiveStream*>(opaque);
  int64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
    base = static_cast<int64_t>(stream->position);
  } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
    uint64_t size = 0;
    if (!platform::SeekFile(stream->handle, 0, 2, &size)) {
      stream->failed = true;
      return -1;
    }
    base = static_cast<int64_t>(size);
  } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
    stream->failed = true;
    return -1;
  }
  int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) {
    stream->failed = true;
    return -1;
  }
  stream->position = static_cast<uint64_t>(target);
  return 0;
}

// Closes the handle; 0 on success.
int ZCALLBACK CloseStream(voidpf, voidpf opaque) {
  ArchiveStream* stream = static_cast<ArchiveStream*>(opaque);
  bool closed = platform::CloseFile(stream->handle);
  stream->handle = nullptr;
  return closed ? 0 : -1;
}

// Nonzero once a read or seek has failed.
int ZCALLBACK StreamError(voidpf, voidpf opaque) {
  return static_cast<ArchiveStream*>(opaque)->failed ? 1 : 0;
}

// --- Paths ------------------------------------------------------------------

// True when the last character of s (not a trail byte) is "\".
bool EndsWithSeparator(const char* s) {
  long last = FindLastChar(s, '\\');
  return last >= 0 && s[last + 1] == '\0';
}

// True when ch equals letter, ignoring ASCII case.
bool SameLetter(char ch, char letter) {
  return ch == letter || (ch >= 'a' && ch <= 'z' && ch - 'a' + 'A' == letter);
}

// True when [begin, end) starts with the upper-case word.
bool StartsWithWord(const char* begin, const char* end, const char* word) {
  for (; *word; ++word, ++begin) {
    if (begin == end || !SameLetter(*begin, *word)) return false;
  }
  return true;
}

// True when the level [begin, end) names a Windows device (CON, NUL, COM1,
// LPT1, ...): Windows maps such a name to the device whatever its folder or
// extension, and writing it would reach outside the target directory.
bool IsDeviceName(const char* begin, const char* end) {
  const char* stem = begin;
  while (stem != end && *stem != '.') ++stem;
  while (stem != begin && stem[-1] == ' ') --stem;  // "CON .txt" is CON as well
  size_t length = static_cast<size_t>(stem - begin);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (length == strlen(device) && StartsWithWord(begin, stem, device)) return true;
  }
  if (length == 4 && (StartsWithWord(begin, stem, "COM") || StartsWithWord(begin, stem, "LPT"))) {
    unsigned char number = static_cast<unsigned char>(begin[3]);
    // Digits, and the superscripts 1, 2, 3 of the Western code pages.
    return (number >= '0' && number <= '9') || number == 0xB9 || number == 0xB2 || number == 0xB3;
  }
  return false;
}

// True when the level [begin, end) could leave the folder that holds it:
// "..", and every level of only dots and spaces with two or more dots, which
// Windows can trim to "..".
bool IsParentLevel(const char* begin, const char* end) {
  int dots = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p == '.') {
      ++dots;
    } else if (*p != ' ') {
      return false;
    }
  }
  return dots >= 2;
}

// True when every level of name, split at each "/" and "\" byte, stays in
// its folder. Splitting byte by byte reads a double-byte character whose
// second byte is "\" as a separator, as a single-byte code page would; its
// levels are never coarser than those of a double-byte reading, so a name
// that passes stays inside under every code page.
bool LevelsStayInside(const char* name) {
  const char* level = name;
  for (const char* p = name;; ++p) {
    if (*p != '\0' && *p != '/' && *p != '\\') continue;
    if (IsParentLevel(level, p) || IsDeviceName(level, p)) return false;
    if (*p == '\0') return true;
    level = p + 1;
  }
}

// True for an entry name that stays below the target directory: not empty,
// not starting with "/" or "\", no ":" anywhere (drive letters, streams,
// devices), no ".." level and no device name.
bool IsSafeEntryName(const char* name) {
  if (name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  if (strchr(name, ':')) return false;
  return LevelsStayInside(name);
}

// targetDirectory, "\" unless it ends with one, then the entry name with
// every "/" character replaced by "\"; the other bytes stay as they are.
Text TargetPath(const char* targetDirectory, const char* name) {
  Text target(targetDirectory);
  if (!EndsWithSeparator(targetDirectory)) target += "\\";
  for (const char* p = name; *p;) {
    const char* next = NextChar(p);
    if (*p == '/') {
      target += "\\";
    } else {
      target.Append(p, static_cast<size_t>(next - p));
    }
    p = next;
  }
  return target;
}

// The folder that holds path: everything before its last "\" character.
Text ParentPath(const char* path) {
  long cut = FindLastChar(path, '\\');
  return Text(path, cut > 0 ? static_cast<size_t>(cut) : 0);
}

// --- Why it stopped -----------------------------------------------------------

// Where the extraction under way records why it stopped; null when the
// caller did not ask. One extraction at a time (the install worker).
ExtractFailure* report = nullptr;

// Which files the extraction under way leaves as they are; null: none.
const ExtractFilter* filter = nullptr;

// Records that the Windows call just made failed; always false.
bool CallFailed() {
  uint32_t error = platform::LastErrorCode();
  if (report) {
    report->error = error ? error : 5;  // a call that failed without saying why
    report->problem = Text();
  }
  return false;
}

// Records what is wrong with the archive; always false.
bool ArchiveFault(const char* problem) {
  if (report) {
    report->error = 0;
    report->problem = problem;
  }
  return false;
}

// --- Held folders -------------------------------------------------------------

// The folders of the extraction under way, from their first use to its end:
// held, so that nobody can rename or replace them, checked to be real folders
// where their paths say (no link), and labelled while others may change them,
// so that nobody else can add an entry or turn an empty one into a junction
// meanwhile. What the extraction writes therefore lands where its path says.
// One extraction at a time (the install worker).
FolderSet held = {nullptr, 0, 0, nullptr};

constexpr uint32_t kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
constexpr uint32_t kErrorStoppedOnLink = 681;  // ERROR_STOPPED_ON_SYMLINK

// Records why a folder cannot be used; always false.
bool FolderRefused(const FolderVerdict& verdict) {
  uint32_t error = verdict.error;
  if (verdict.problem == FolderProblem::kNotFolder) error = kErrorAlreadyExists;  // a file in the way
  if (verdict.problem == FolderProblem::kLink || verdict.problem == FolderProblem::kElsewhere) {
    error = kErrorStoppedOnLink;
  }
  platform::SetLastErrorCode(error);
  return CallFailed();
}

// Holds the folder at path for the rest of the extraction, making it and
// every missing level above it first; false (with the reason recorded) when
// a level is a link, leads elsewhere, is a file or cannot be made.
bool EnterFolder(const char* path) {
  // Made full, a "." level of an entry's name goes, as Windows takes it away.
  Text full = platform::FullPath(path);
  int before = held.count;
  FolderVerdict verdict =
      HoldFolder(&held, full.empty() ? path : full.c_str(), HoldRules{true, false, true});
  if (verdict.problem != FolderProblem::kNone) return FolderRefused(verdict);
  for (int i = before; filter && filter->held && i < held.count; ++i) {
    platform::SetLastErrorCode(0);
    if (!filter->held(held.folders[i], filter->context)) return CallFailed();
  }
  return true;
}

// --- Entries ----------------------------------------------------------------

// Writes size bytes completely; a failed or short write is a failure.
bool WriteAll(platform::FileHandle file, const void* data, uint32_t size) {
  uint32_t written = 0;
  platform::SetLastErrorCode(0);
  if (!platform::WriteToFile(file, data, size, &written)) return CallFailed();
  if (written != size) {
    platform::SetLastErrorCode(112);  // a short write: the disk is full
    return CallFailed();
  }
  return true;
}

// Copies the open member into file in pieces of kPiece bytes: stored data as
// it is, deflated data through zlib's raw inflate (minizip's reader). True
// when every piece was written and the member held exactly size bytes.
bool CopyMember(unzFile archive, uint64_t size, platform::FileHandle file) {
  unsigned char piece[kPiece];
  uint64_t total = 0;
  for (;;) {
    int got = unzReadCurrentFile(archive, piece, kPiece);
    if (got < 0) return ArchiveFault("数据已损坏，无法解压");
    if (got == 0) return total == size || ArchiveFault("解压出的长度与记录的不符");
    total += static_cast<unsigned>(got);
    if (!WriteAll(file, piece, static_cast<uint32_t>(got))) return false;
  }
}

// Creates the target file new, in its held folder (made when the archive has
// no entry of its own for it). A file of an earlier installation is deleted
// first, a read-only, hidden or system one after its attributes were made
// normal: the new file is never opened over the old one, so that a second
// name of another file (a hard link) is never written through. A link at the
// target's name is refused, as is a folder. Null, with the reason recorded,
// when it cannot be made.
platform::FileHandle CreateTargetFile(const char* target, bool adminOnly) {
  if (!EnterFolder(ParentPath(target).c_str())) return nullptr;
  uint32_t attributes = platform::GetAttributes(target);
  if (attributes != platform::kInvalidAttributes) {
    const uint32_t kInTheWay =
        platform::kAttributeReadOnly | platform::kAttributeHidden | platform::kAttributeSystem;
    if (attributes & (platform::kAttributeReparsePoint | platform::kAttributeDirectory)) {
      platform::SetLastErrorCode((attributes & platform::kAttributeReparsePoint) ? kErrorStoppedOnLink
                                                                                  : 5);
      CallFailed();
      return nullptr;
    }
    // Not a link, in a folder nobody else may add to: the name is the file's.
    if (attributes & kInTheWay) platform::SetAttributes(target, platform::kAttributeNormal);
    platform::SetLastErrorCode(0);
    if (!platform::RemoveFile(target)) {
      CallFailed();
      return nullptr;
    }
  }
  platform::SetLastErrorCode(0);
  platform::FileHandle file =
      adminOnly ? platform::CreateAdminOnlyFile(target) : platform::CreateNewFile(target);
  if (!file) CallFailed();
  return file;
}

// Extracts a file entry to target. The member is opened (its local header
// checked) before the target is touched.
bool ExtractFile(unzFile archive, const unz_file_info64& info, const char* target, bool adminOnly) {
  if (info.flag & 1) return ArchiveFault("文件已加密");  // no password reaches this far
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    return ArchiveFault("压缩方法不受支持");
  }
  if (unzOpenCurrentFile(archive) != UNZ_OK) return ArchiveFault("文件头与目录不符，压缩包已损坏");
  platform::FileHandle file = CreateTargetFile(target, adminOnly);
  if (!file) {
    unzCloseCurrentFile(archive);
    return false;
  }
  bool copied = CopyMember(archive, info.uncompressed_size, file);
  // Closing the member checks its CRC-32 when it was read whole.
  bool verified = unzCloseCurrentFile(archive) == UNZ_OK;
  platform::SetLastErrorCode(0);
  bool closed = platform::CloseFile(file);
  if (!copied) return false;
  if (!verified) return ArchiveFault("CRC 校验失败，压缩包已损坏");
  if (!closed) return CallFailed();
  // Whatever the entry records, the file ends with normal attributes.
  platform::SetAttributes(target, platform::kAttributeNormal);
  return true;
}

// Extracts the archive's current entry below targetDirectory.
bool ExtractEntry(unzFile archive, const char* targetDirectory) {
  unz_file_info64 info;
  char name[kNameBuffer];
  if (unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return ArchiveFault("目录项无法读取，压缩包已损坏");
  }
  if (report) report->entry = Text(name);
  // A name that did not fit, or that hides bytes behind a zero byte, is not
  // extracted under some other name.
  if (info.size_filename >= sizeof(name) || strlen(name) != info.size_filename) {
    return ArchiveFault("文件名过长或含有零字节");
  }
  if (!IsSafeEntryName(name)) return ArchiveFault("文件名不安全（可能指向安装目录之外）");
  Text target = TargetPath(targetDirectory, name);
  bool directory = (info.external_fa & (kDosDirectory | kUnixDirectory)) != 0 ||
                   EndsWithSeparator(target.c_str());
  if (directory) {
    // An existing folder is left as it is (but held and checked); a file at
    // that path is a folder that cannot be made.
    return EnterFolder(target.c_str());
  }
  bool adminOnly = false;
  if (filter) {
    Text relative = TargetPath("", name);
    ArchiveEntryInfo entry = {relative.c_str() + 1, false, info.uncompressed_size,
                              static_cast<uint32_t>(info.crc)};
    platform::SetLastErrorCode(0);
    switch (filter->choose(entry, filter->context)) {
      case ExtractChoice::kKeep:
        return true;
      case ExtractChoice::kStop:
        return CallFailed();
      case ExtractChoice::kWriteAdminOnly:
        adminOnly = true;
        break;
      case ExtractChoice::kWrite:
        break;
    }
  }
  return ExtractFile(archive, info, target.c_str(), adminOnly);
}

// Walks the central directory once, reading headers only. False when a header
// cannot be read.
bool CountEntries(unzFile archive, uint64_t* count) {
  unz_global_info64 global;
  *count = 0;
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return false;
  if (global.number_entry == 0) return true;
  int result = unzGoToFirstFile(archive);
  while (result == UNZ_OK) {
    ++*count;
    result = unzGoToNextFile(archive);
  }
  return result == UNZ_END_OF_LIST_OF_FILE;
}

// True when the first 32 bytes of the file can be read and begin with the
// local file header signature.
bool StartsWithLocalHeader(const char* zipPath) {
  platform::SetLastErrorCode(0);
  platform::FileHandle file = platform::OpenForRead(zipPath);
  if (!file) return CallFailed();
  unsigned char head[32];
  uint32_t total = 0;
  bool ok = true;
  while (ok && total < sizeof(head)) {
    uint32_t got = 0;
    ok = platform::ReadFromFile(file, head + total, sizeof(head) - total, &got) && got > 0;
    total += got;
  }
  platform::CloseFile(file);
  return (ok && memcmp(head, kLocalHeader, sizeof(kLocalHeader)) == 0) ||
         ArchiveFault("不是 ZIP 压缩包，或已损坏");
}

// Extracts every entry of the opened archive; false at the first failure.
bool ExtractAll(unzFile archive, const char* targetDirectory) {
  uint64_t count = 0;
  if (!CountEntries(archive, &count)) return ArchiveFault("目录无法读取，压缩包已损坏");
  for (uint64_t i = 0; i < count; ++i) {
    if ((i == 0 ? unzGoToFirstFile(archive) : unzGoToNextFile(archive)) != UNZ_OK) {
      return ArchiveFault("目录无法读取，压缩包已损坏");
    }
    if (!ExtractEntry(archive, targetDirectory)) return false;
  }
  return true;
}

// Opens the ZIP at zipPath for reading through the platform file layer;
// *stream receives the stream, which CloseZip releases. Null (the reason
// recorded) when the file or its central directory cannot be read.
unzFile OpenZip(const char* zipPath, ArchiveStream** stream) {
  // The stream with its windows lives on the heap: 64 KB would crowd the
  // install thread's stack.
  *stream = static_cast<ArchiveStream*>(malloc(sizeof(ArchiveStream)));
  if (!*stream) return ArchiveFault("内存不足"), nullptr;
  memset(*stream, 0, sizeof(ArchiveStream));
  zlib_filefunc64_def files;
  files.zopen64_file = OpenStream;
  files.zread_file = ReadStream;
  files.zwrite_file = WriteStream;
  files.ztell64_file = TellStream;
  files.zseek64_file = SeekStream;
  files.zclose_file = CloseStream;
  files.zerror_file = StreamError;
  files.opaque = *stream;
  unzFile archive = unzOpen2_64(zipPath, &files);
  if (!archive) {
    ArchiveFault("目录无法读取，压缩包已损坏");
    if ((*stream)->handle) platform::CloseFile((*stream)->handle);
    free(*stream);
    *stream = nullptr;
  }
  return archive;
}

// Closes what OpenZip opened.
void CloseZip(unzFile archive, ArchiveStream* stream) {
  unzClose(archive);
  free(stream);
}

// The extraction itself; ExtractArchive's contract.
int Extract(const char* zipPath, const char* targetDirectory) {
  if (!zipPath || !targetDirectory || !*targetDirectory) return -1;
  platform::SetLastErrorCode(0);
  uint32_t attributes = platform::GetAttributes(zipPath);
  if (attributes == platform::kInvalidAttributes) return CallFailed(), -1;
  if (attributes & platform::kAttributeDirectory) return ArchiveFault("压缩包的位置上是一个文件夹"), -1;
  if (!EnterFolder(targetDirectory)) return 0;
  if (!StartsWithLocalHeader(zipPath)) return 0;
  ArchiveStream* stream = nullptr;
  unzFile archive = OpenZip(zipPath, &stream);
  bool extracted = false;
  if (archive) {
    extracted = ExtractAll(archive, targetDirectory);
    CloseZip(archive, stream);
  }
  return extracted ? 1 : 0;
}

}  // namespace

int ExtractArchive(const char* zipPath, const char* targetDirectory, ExtractFailure* failure,
                   const ExtractFilter* keep) {
  if (failure) *failure = ExtractFailure();
  report = failure;
  held = NoFolders();  // an extraction starts holding nothing
  held.beforeLabel = keep ? keep->beforeLabel : nullptr;
  // Every path below is made of targetDirectory: a full one, so that each
  // level can be checked against where it really is.
  Text target = targetDirectory && *targetDirectory ? platform::FullPath(targetDirectory) : Text();
  filter = keep;
  int result = Extract(zipPath, target.empty() ? targetDirectory : target.c_str());
  ReleaseFolders(&held);  // the labels go back, the folders are let go
  report = nullptr;
  filter = nullptr;
  return result;
}

namespace {

// Visits the opened archive's entries; false at the first that cannot be
// read or whose name could leave the folder it is extracted to.
bool VisitAll(unzFile archive, ArchiveEntryVisitor visit, void* context) {
  uint64_t count = 0;
  if (!CountEntries(archive, &count)) return ArchiveFault("目录无法读取，压缩包已损坏");
  for (uint64_t i = 0; i < count; ++i) {
    unz_file_info64 info;
    char name[kNameBuffer];
    if ((i == 0 ? unzGoToFirstFile(archive) : unzGoToNextFile(archive)) != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
      return ArchiveFault("目录无法读取，压缩包已损坏");
    }
    if (report) report->entry = Text(name);
    if (info.size_filename >= sizeof(name) || strlen(name) != info.size_filename) {
      return ArchiveFault("文件名过长或含有零字节");
    }
    if (!IsSafeEntryName(name)) return ArchiveFault("文件名不安全（可能指向安装目录之外）");
    // The path below the target folder, as extraction makes it, without a
    // trailing "\".
    Text path = TargetPath("", name);
    Text relative(path.c_str() + 1);
    bool directory = (info.external_fa & (kDosDirectory | kUnixDirectory)) != 0 ||
                     EndsWithSeparator(relative.c_str());
    while (EndsWithSeparator(relative.c_str())) relative = ParentPath(relative.c_str());
    ArchiveEntryInfo entry = {relative.c_str(), directory, info.uncompressed_size,
                              static_cast<uint32_t>(info.crc)};
    visit(entry, context);
  }
  return true;
}

}  // namespace

bool ListArchive(const char* zipPath, ArchiveEntryVisitor visit, void* context,
                 ExtractFailure* failure) {
  if (failure) *failure = ExtractFailure();
  report = failure;
  bool listed = false;
  platform::SetLastErrorCode(0);
  if (zipPath && platform::GetAttributes(zipPath) != platform::kInvalidAttributes) {
    ArchiveStream* stream = nullptr;
    unzFile archive = OpenZip(zipPath, &stream);
    if (archive) {
      listed = VisitAll(archive, visit, context);
      CloseZip(archive, stream);
    }
  } else {
    CallFailed();
  }
  report = nullptr;
  return listed;
}
