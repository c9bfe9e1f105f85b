/*
 * Reads, writes and checks the record of installed items and the files it names. ParseLine turns
 * one record line into a RecordLine, and RecordLineText writes one back in the same form, so a
 * record that is read and rewritten keeps its lines. ReadRecordText and FindPathLine walk the text
 * line by line, each line ending in CR LF. The file helpers keep the last error of the call that
 * failed, so callers can report it. JudgeInstalledFile (removal) and ChooseForInstall (extraction)
 * both decide by comparing a file's size and CRC-32 with the record's or the archive's.
 */
#include "install/installed_files.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "platform/files.h"
#include "platform/process.h"

// Paths below the install directory, each appended to an installDir that already ends with "\".
const char kUninstallerName[] = "Uninstall.exe";
const char kUninstallerFolder[] = "Corvane房产中介系统\\Uninstall";
const char kUninstallerPath[] = "Corvane房产中介系统\\Uninstall\\Uninstall.exe";
const char kInstalledListPath[] = "Corvane房产中介系统\\Uninstall\\Uninstall.dat";
const char kEarlierUninstallerPath[] = "Corvane房产中介系统\\Uninstall.exe";
const char kEarlierInstalledListPath[] = "Corvane房产中介系统\\Uninstall.dat";
const char kApplicationProgram[] = "Corvane房产中介系统\\Corvane房产中介系统.exe";
// ReadRecordText compares this byte for byte, CR LF included, so any other first line means the
// text is no record.
const char kRecordHeader[] = "Corvane房产中介系统 安装记录 1\r\n";

namespace {

// 16 MiB; ReadWholeFile refuses anything larger before allocating.
constexpr uint64_t kLargestRecord = 16u << 20;
// The checksum reads files in pieces of 64 KiB, so a file of any size needs only this much memory.
constexpr uint32_t kPiece = 65536;

// Reads "0" or "1" at *p.
bool ReadFlag(const char** p, bool* flag) {
  if (**p != '0' && **p != '1') return false;
  *flag = **p == '1';
  ++*p;
  return true;
}

bool SkipBlank(const char** p) {
  if (**p != ' ') return false;
  ++*p;
  return true;
}

// True for a path that stays below the folder it is relative to: not
// empty, not absolute, no ":" and no level of only dots.
bool StaysBelow(const char* path) {
  if (!*path || *path == '\\' || *path == '/' || strchr(path, ':')) return false;
  const char* level = path;
  // Steps with NextChar rather than byte by byte, so a level boundary is only looked for at the
  // characters NextChar stops at; both "\" and "/" end a level.
  for (const char* p = path;; p = NextChar(p)) {
    if (*p && *p != '\\' && *p != '/') continue;
    bool dots = p != level;
    // A level is all dots when every byte is '.', so "a\..\b" and "a\.\b" fail while "a.b\c"
    // passes; "a\\b" fails because its middle level is empty.
    for (const char* q = level; q != p; ++q) dots = dots && *q == '.';
    if (dots || p == level) return false;  // ".", "..", or an empty level
    if (!*p) return true;
    level = p + 1;
  }
}

// Reads one line (without its line end) into *line; false when malformed.
bool ParseLine(const char* text, RecordLine* line) {
  // text is one line with its CR LF already cut off; the kind letter is its first byte and the
  // fields start after it.
  const char* p = text + 1;
  *line = RecordLine();
  // An empty line reaches the default case because text[0] is the terminating zero.
  switch (text[0]) {
    case 'D':
      line->kind = RecordKind::Folder;
      if (!SkipBlank(&p)) return false;
      break;
    case 'F':
      line->kind = RecordKind::File;
      // No file is 2^63 bytes or more: such a size is damage (and would be
      // written back as a negative number).
      if (!SkipBlank(&p) || !ReadDecimal(&p, &line->size) || line->size > INT64_MAX || !SkipBlank(&p) ||
          !ReadHex(&p, &line->crc) || !SkipBlank(&p)) {
        return false;
      }
      break;
    case 'S':
    case 'K':
      line->kind = text[0] == 'S' ? RecordKind::SharedFile : RecordKind::SharedKey;
      if (!SkipBlank(&p) || !ReadFlag(&p, &line->preexisting) || !SkipBlank(&p)) return false;
      break;
    case 'X': {
      line->kind = RecordKind::Released;
      uint64_t count = 0;
      // The three flags are adjacent digits without a blank between them: "X 101 3 <path>" sets
      // writeCount and removeItem, clears deleteValue, and gives a count of 3.
      if (!SkipBlank(&p) || !ReadFlag(&p, &line->writeCount) || !ReadFlag(&p, &line->deleteValue) ||
          !ReadFlag(&p, &line->removeItem) || !SkipBlank(&p) || !ReadDecimal(&p, &count) ||
          count > UINT32_MAX || !SkipBlank(&p)) {
        return false;
      }
      // Counts above UINT32_MAX were rejected just above, so this cast loses nothing.
      line->count = static_cast<uint32_t>(count);
      break;
    }
    default:
      return false;
  }
  // The path is everything after the last field, blanks included, so a path with spaces reads back
  // whole.
  line->path = Text(p);
  if (line->path.empty()) return false;
  bool relative = line->kind == RecordKind::Folder || line->kind == RecordKind::File;
  // Only Folder and File paths must stay below the install directory; SharedFile and SharedKey
  // paths are full paths or keys and pass unchecked.
  return !relative || StaysBelow(p);
}

}  // namespace

Text RecordLineText(const RecordLine& line) {
  switch (line.kind) {
    case RecordKind::Folder:
      return Text("D ") + line.path + "\r\n";
    case RecordKind::File:
      // The cast is lossless because ParseLine rejects sizes above INT64_MAX, so a size read and
      // written back stays the same number.
      return Text("F ") + NumberText(static_cast<long long>(line.size)) + " " + HexNumber(line.crc) +
             " " + line.path + "\r\n";
    case RecordKind::SharedFile:
    case RecordKind::SharedKey:
      return Text(line.kind == RecordKind::SharedFile ? "S " : "K ") +
             (line.preexisting ? "1 " : "0 ") + line.path + "\r\n";
    case RecordKind::Released:
      return Text("X ") + (line.writeCount ? "1" : "0") + (line.deleteValue ? "1" : "0") +
             (line.removeItem ? "1 " : "0 ") + NumberText(line.count) + " " + line.path + "\r\n";
  }
  // Reached only for a kind outside the enum; it yields no line at all.
  return Text();
}

bool ReadRecordText(const char* text, RecordVisitor visit, void* context) {
  size_t header = strlen(kRecordHeader);
  if (strncmp(text, kRecordHeader, header) != 0) return false;
  const char* p = text + header;
  // Text after the last CR LF must be empty: a trailing line without its line end fails the whole
  // read, and lines already visited stay visited.
  while (*p) {
    const char* end = strstr(p, "\r\n");
    if (!end) return false;  // a line cut short: the record is incomplete
    RecordLine line;
    if (!ParseLine(Text(p, static_cast<size_t>(end - p)).c_str(), &line)) return false;
    visit(line, context);
    p = end + 2;
  }
  return true;
}

bool IsWholeRecord(const Text& record) {
  // strlen stops at the first zero byte, so a shorter length than size means the text holds a
  // zero; the visitor does nothing because only the parse result matters.
  return strlen(record.c_str()) == record.size() &&
         ReadRecordText(record.c_str(), [](const RecordLine&, void*) {}, nullptr);
}

const char* FindPathLine(const char* lines, char kind, int blanks, const char* path) {
  size_t length = strlen(path);
  // Like ReadRecordText, a last line without CR LF is never looked at; the header line is skipped
  // because it does not begin with the kind letter.
  for (const char* p = lines; *p;) {
    const char* end = strstr(p, "\r\n");
    if (!end) return nullptr;
    // The fields before the path are ASCII, and no byte of a GBK character
    // is a blank: the blanks counted are the fields' own.
    const char* field = *p == kind ? p : nullptr;
    // Each pass moves field just past the next blank; for "F 1024 1A2B3C4D a\b.txt" three passes
    // leave field at "a\b.txt". A line with too few blanks ends with field null.
    for (int i = 0; i < blanks && field; ++i) {
      field = static_cast<const char*>(memchr(field, ' ', static_cast<size_t>(end - field)));
      if (field) ++field;
    }
    // The length check comes first, so the case-insensitive comparison only runs on candidates of
    // the right length.
    if (field && static_cast<size_t>(end - field) == length &&
        SameTextIgnoringCase(Text(field, length).c_str(), path)) {
      return p;
    }
    p = end + 2;
  }
  return nullptr;
}

bool FindRecordedFile(const char* record, const char* path, RecordLine* line) {
  // A File line: "F <size> <crc> <path>".
  const char* start = FindPathLine(record, 'F', 3, path);
  if (!start) return false;
  // Never null: FindPathLine only returns lines that end in CR LF.
  const char* end = strstr(start, "\r\n");
  return ParseLine(Text(start, static_cast<size_t>(end - start)).c_str(), line);
}

bool ReadWholeFile(const char* path, Text* data) {
  uint64_t size = 0;
  if (!platform::FileSize(path, &size)) return false;
  if (size > kLargestRecord) {
    platform::SetLastErrorCode(8);  // ERROR_NOT_ENOUGH_MEMORY: no record is that large
    return false;
  }
  platform::FileHandle file = platform::OpenForRead(path);
  if (!file) return false;
  // One byte more than the file's size keeps the allocation non-empty for an empty file.
  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  bool ok = buffer != nullptr;
  uint32_t total = 0;
  // A read that returns 0 bytes before size is reached, as when the file shrank, ends the loop as
  // a failure; bytes added after FileSize are not read.
  while (ok && total < size) {
    uint32_t got = 0;
    ok = platform::ReadFromFile(file, buffer + total, static_cast<uint32_t>(size) - total, &got) &&
         got > 0;
    total += got;
  }
  platform::CloseFile(file);
  if (ok) *data = Text(buffer, total);
  free(buffer);
  return ok;
}

bool WriteWholeFile(const char* path, const Text& data) {
  platform::FileHandle file = platform::CreateForWrite(path);
  if (!file) return false;
  return WriteAndClose(file, data.c_str(), static_cast<uint32_t>(data.size()));
}

bool WriteAndClose(platform::FileHandle file, const void* data, uint32_t size) {
  uint32_t written = 0;
  bool ok = platform::WriteToFile(file, data, size, &written);
  if (ok && written != size) {
    platform::SetLastErrorCode(112);  // a short write: the disk is full
    ok = false;
  }
  // The flush is only tried when the whole write succeeded.
  ok = ok && platform::FlushFile(file);
  // Saved before CloseFile so that a successful close does not replace the error of the write or
  // flush; a failed close alone still makes the result false.
  uint32_t error = platform::LastErrorCode();
  bool closed = platform::CloseFile(file);
  if (!ok) platform::SetLastErrorCode(error);
  return ok && closed;
}

bool FileChecksum(const char* path, uint64_t* size, uint32_t* crc) {
  platform::FileHandle file = platform::OpenForRead(path);
  if (!file) return false;
  bool ok = HandleChecksum(file, size, crc);
  // Kept across CloseFile for the same reason as in WriteAndClose.
  uint32_t error = platform::LastErrorCode();
  platform::CloseFile(file);
  if (!ok) platform::SetLastErrorCode(error);
  return ok;
}

bool HandleChecksum(platform::FileHandle file, uint64_t* size, uint32_t* crc) {
  unsigned char* piece = static_cast<unsigned char*>(malloc(kPiece));
  // zlib's starting value for a CRC-32; each piece is folded into the running sum.
  uLong sum = crc32(0L, Z_NULL, 0);
  uint64_t total = 0;
  bool ok = piece != nullptr;
  while (ok) {
    uint32_t got = 0;
    ok = platform::ReadFromFile(file, piece, kPiece, &got);
    // A read of 0 bytes is the end of the file and ends the loop successfully; only a failed read
    // makes the result false.
    if (!ok || got == 0) break;
    sum = crc32(sum, piece, got);
    total += got;
  }
  free(piece);
  if (!ok) return false;
  *size = total;
  *crc = static_cast<uint32_t>(sum);
  return true;
}

FileFate JudgeInstalledFile(const Text& installDir, const RecordLine& line) {
  // Every level from the install directory down, the file last: a link
  // anywhere means the path leads somewhere else than where we installed.
  Text path = installDir;
  const char* relative = line.path.c_str();
  // Each level is the install directory plus the path up to a "\", the full path last; a missing
  // level gives Gone and a link at any level gives Changed.
  for (const char* p = relative;; p = NextChar(p)) {
    if (*p && *p != '\\') continue;
    Text level = path + Text(relative, static_cast<size_t>(p - relative));
    uint32_t attributes = platform::GetAttributes(level.c_str());
    if (attributes == platform::kInvalidAttributes) return FileFate::Gone;
    if (attributes & platform::kAttributeReparsePoint) return FileFate::Changed;
    if (!*p) {
      if (attributes & platform::kAttributeDirectory) return FileFate::Changed;
      break;
    }
  }
  Text file = installDir + line.path;
  uint64_t size = 0;
  if (!platform::FileSize(file.c_str(), &size)) return FileFate::Unread;
  // The size is compared before any read: recorded 1024 bytes against 1030 on disk is Changed
  // without reading the content.
  if (size != line.size) return FileFate::Changed;
  uint32_t crc = 0;
  // FileChecksum measures the size again while reading, so JudgeContent compares both size and CRC
  // against the record once more.
  if (!FileChecksum(file.c_str(), &size, &crc)) return FileFate::Unread;
  return JudgeContent(line, size, crc);
}

FileFate JudgeContent(const RecordLine& line, uint64_t size, uint32_t crc) {
  return size == line.size && crc == line.crc ? FileFate::Remove : FileFate::Changed;
}

bool IsProgramFile(const char* path) {
  // What Windows runs or loads from a folder: programs and libraries, what
  // the shell and the script hosts run (a double-click in the folder is
  // enough), installer packages, compiled help (it runs script), and the
  // files beside a program that change which libraries it loads (its
  // manifest, its .config, a ".local" redirection).
  static const char* const kProgramExtensions[] = {
      ".exe", ".dll", ".ocx", ".sys", ".drv", ".cpl", ".scr", ".ax",  ".com",      ".pif",    ".bat",
      ".cmd", ".vbs", ".vbe", ".js",  ".jse", ".wsf", ".wsh", ".ps1", ".psm1",     ".msc",    ".hta",
      ".msi", ".msp", ".mst", ".chm", ".tlb", ".efi", ".mui", ".lnk", ".manifest", ".config", ".local"};
  long dot = FindLastChar(path, '.');
  // A "\" after the last dot means the dot belongs to a folder name, as in "v1.2\readme", so there
  // is no extension.
  if (dot < 0 || FindLastChar(path, '\\') > dot) return false;
  for (const char* extension : kProgramExtensions) {
    // The whole tail from the last dot must equal an extension, so "x.exe.bak" is not a program
    // file.
    if (SameTextIgnoringCase(path + dot, extension)) return true;
  }
  return false;
}

DiskFile LookAtFile(const char* path, uint64_t sizeA, uint64_t sizeB) {
  DiskFile disk = {false, false, false, 0, 0};
  uint32_t attributes = platform::GetAttributes(path);
  if (attributes == platform::kInvalidAttributes) return disk;
  disk.exists = true;
  // A folder or link counts as existing but not plain, and ChooseForInstall then chooses kWrite.
  if (attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint)) return disk;
  disk.plain = true;
  if (!platform::FileSize(path, &disk.size)) return disk;
  if (disk.size != sizeA && disk.size != sizeB) {
    // With crc left at 0 the file can match neither copy: for an archive size of 2048, a recorded
    // size of 1024 and 3000 bytes on disk, ChooseForInstall falls through to kUsers.
    disk.read = true;  // its size alone tells it from both
    disk.crc = 0;
    return disk;
  }
  disk.read = FileChecksum(path, &disk.size, &disk.crc);
  return disk;
}

InstallChoice ChooseForInstall(const char* path, const DiskFile& disk, const RecordLine* recorded,
                               uint64_t size, uint32_t crc) {
  // The program check comes before the read state, so a program file that cannot be read is still
  // written.
  if (!disk.exists || !disk.plain || IsProgramFile(path)) return InstallChoice::kWrite;
  if (!disk.read) return InstallChoice::kUsers;
  if (disk.size == size && disk.crc == crc) return InstallChoice::kSame;
  // Only reached when the disk differs from the archive: a file that still matches the earlier
  // record was ours and is replaced.
  if (recorded && disk.size == recorded->size && disk.crc == recorded->crc) return InstallChoice::kWrite;
  return InstallChoice::kUsers;
}

Text InstalledListOf(const Text& installDir) {
  Text record = installDir + kInstalledListPath;
  Text earlier = installDir + kEarlierInstalledListPath;
  // Falls back to the earlier place only when the current record is missing and the earlier one
  // exists; when neither exists, the current path is returned.
  if (!platform::Exists(record.c_str()) && platform::Exists(earlier.c_str())) return earlier;
  return record;
}
