#include "install/install_journal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "install/checked_files.h"
#include "install/child_environment.h"
#include "install/installed_files.h"
#include "install/services.h"
#include "install/shared_dlls.h"
#include "location/directory_tree.h"
#include "payload/safe_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/protected_files.h"
#include "platform/registry.h"
#include "platform/system_facts.h"

namespace {

// Where the machine keeps the place of an open journal: below HKLM, which
// only administrators may change.
const char kPointerKey[] = "SOFTWARE\\CorvaneSetup";
const char kPointerValue[] = "Journal";
const char kJournalHeader[] = "Corvane房产中介系统 安装日志 1";
const char kJournalName[] = "journal.txt";
const char kJournalFolderPrefix[] = "CorvaneJournal";

constexpr uint32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kSharingViolation = 32, kNotSameDevice = 17;

// The journal open in this process: its folder, its file (held open for
// writing), every line written so far, the install directory, the folder of
// set-aside files on the install volume ("" until needed) and the number of
// the last set-aside file.
struct Journal {
  Text folder;
  Text file;
  platform::FileHandle handle = nullptr;
  Text lines;
  Text installDir;
  Text volumeAside;
  int asideCount = 0;
  Text batch;  // lines noted (JournalNewFile) and not yet written
};
Journal journal;
bool open = false;

Text Hex(const Text& text) { return HexBytes(text.c_str(), text.size()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Text FromHex(const Text& hex) {
  Text out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int high = HexDigit(hex.c_str()[i]), low = HexDigit(hex.c_str()[i + 1]);
    if (high < 0 || low < 0) break;
    char c = static_cast<char>(high * 16 + low);
    out.Append(&c, 1);
  }
  return out;
}

// The field at index (0: the line's letter) of a tab-separated line.
Text Field(const char* line, int index) {
  const char* p = line;
  for (int i = 0; i < index; ++i) {
    p = strchr(p, '\t');
    if (!p) return Text();
    ++p;
  }
  const char* end = strchr(p, '\t');
  return end ? Text(p, static_cast<size_t>(end - p)) : Text(p);
}

// Writes the batch of noted lines, then text (whole lines), to the
// journal's file, in one write, and to the disk when flush is set. False,
// with the last error, when the journal could not take it.
bool WriteOut(const Text& text, bool flush) {
  Text out = journal.batch + text;
  journal.batch = Text();
  uint32_t written = 0;
  platform::SetLastErrorCode(0);
  bool ok = out.empty() ||
            platform::WriteToFile(journal.handle, out.c_str(), static_cast<uint32_t>(out.size()), &written);
  if (ok && !out.empty() && written != out.size()) {
    platform::SetLastErrorCode(112);  // a short write: the disk is full
    ok = false;
  }
  if (ok && flush) ok = platform::FlushFile(journal.handle);
  if (!ok) LogResult(Text("写入安装日志（回滚记录）") + journal.file, false, platform::LastErrorCode());
  return ok;
}

// Writes line (without its line end) to the journal, and to the disk before
// the change it announces when flush is set. False, with the last error,
// when the journal could not take it.
bool Append(const Text& line, bool flush) {
  if (!open) return true;
  Text text = line + "\r\n";
  journal.lines += text;
  return WriteOut(text, flush);
}

// A new folder for the journal below <Windows>\Temp, only administrators'.
// The registry names the journal's file in it before the folder is made, so
// that a run cut off at any moment leaves nothing the next start does not
// find.
// Names the journal's file at folder in the registry, on the disk before
// the folder is made; false, with the registry's error, when it cannot.
bool NamePlannedJournal(const Text& folder) {
  return platform::WritePrivateMachineRegistryText(kPointerKey, kPointerValue,
                                                   (folder + "\\" + kJournalName).c_str()) &&
         platform::FlushMachineRegistry();
}

// Takes the journal's name out of the registry: the key, which holds
// nothing else, goes with it at once. False, with the registry's error,
// when it cannot.
bool ForgetJournal() {
  platform::SetLastErrorCode(0);
  return platform::DeleteMachineRegistryKey(kPointerKey) || platform::LastErrorCode() == kFileNotFound;
}

Text MakeJournalFolder(uint32_t* error) {
  Text windows = platform::WindowsFolder();
  *error = kPathNotFound;
  if (windows.empty()) return Text();
  Text folder = MakePrivateTempFolder(windows, kJournalFolderPrefix, NamePlannedJournal);
  if (!folder.empty()) return folder;
  *error = platform::LastErrorCode();
  ForgetJournal();
  return Text();
}

// True when path lies below folder (ending with "\"), compared without case.
bool Below(const Text& path, const Text& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  Text head(path.c_str(), folder.size());
  return SameTextIgnoringCase(head.c_str(), folder.c_str());
}

// The folder of set-aside files on the install volume, made at its first
// use: made first, only administrators' from its creation, and noted then,
// so that the journal never names a folder somebody else could have made.
const Text& VolumeAsideFolder() {
  if (!journal.volumeAside.empty()) return journal.volumeAside;
  Text parent(journal.installDir.c_str(), journal.installDir.size() - 1);
  Text folder = MakePrivateFolder(parent, kSetupFolderPrefix);
  if (folder.empty()) return journal.volumeAside;
  if (!Append(Text("A\t") + folder, true)) {
    uint32_t error = platform::LastErrorCode();
    platform::RemoveEmptyDirectory(folder.c_str());
    platform::SetLastErrorCode(error);
    return journal.volumeAside;
  }
  journal.volumeAside = folder;
  return journal.volumeAside;
}

// What a file line says will be at its path: nothing (a removal), what
// written gives, or, without it, whatever the writer leaves.
enum class Leaves { kNothing, kSum, kUnknown };

// The size and CRC-32 fields of a file line: what will be written, "-" for
// both when nothing will, none when it is not known.
Text SumFields(Leaves leaves, const FileSum* written) {
  if (leaves == Leaves::kNothing) return "\t-\t-";
  if (leaves == Leaves::kUnknown) return Text();
  return Text("\t") + NumberText(static_cast<long long>(written->size)) + "\t" + HexNumber(written->crc);
}

// Moves the file at path aside, noting it first with what will be written
// in its place; on another volume than the journal's, into the install
// volume's folder (for a file below the install directory) or as a copy.
// False, with the last error, when none worked.
bool SetAside(const Text& path, Leaves leaves, const FileSum* written) {
  Text sums = SumFields(leaves, written);
  Text aside = journal.folder + "\\" + NumberText(++journal.asideCount);
  if (!Append(Text("R\t") + path + "\t" + aside + sums, true)) return false;
  platform::SetLastErrorCode(0);
  if (platform::MoveWithoutCopy(path.c_str(), aside.c_str())) return true;
  uint32_t error = platform::LastErrorCode();
  if (error != kNotSameDevice) return false;
  if (Below(path, journal.installDir)) {
    const Text& folder = VolumeAsideFolder();
    if (folder.empty()) return false;
    aside = folder + "\\" + NumberText(++journal.asideCount);
    if (!Append(Text("R\t") + path + "\t" + aside + sums, true)) return false;
    platform::SetLastErrorCode(0);
    return platform::MoveWithoutCopy(path.c_str(), aside.c_str());
  }
  // A small file elsewhere (the desktop shortcut on another volume): a copy
  // keeps what was there, and the writer then replaces the file.
  aside = journal.folder + "\\" + NumberText(++journal.asideCount);
  if (!Append(Text("Y\t") + path + "\t" + aside + sums, true)) return false;
  platform::SetLastErrorCode(0);
  return platform::CopyFileReplacing(path.c_str(), aside.c_str());
}

// --- Undoing ---------------------------------------------------------------

bool Equal(const Text& a, const char* b) { return strcmp(a.c_str(), b) == 0; }

bool Exists(const Text& path) { return platform::GetAttributes(path.c_str()) != platform::kInvalidAttributes; }

// Notes a change that could not be undone, and why.
void Problem(Text* problems, const Text& what, const Text& why) {
  LogLine(what + "：失败（" + why + "）");
  *problems += what + "（" + why + "）\r\n";
}

void Problem(Text* problems, const Text& what, uint32_t error) { Problem(problems, what, ErrorReason(error)); }

// Unregisters the COM server in file with regsvr32, as the installation
// registered it; a file that is gone has nothing left to unregister. False
// when regsvr32 could not be started or did not succeed.
bool Unregister(const Text& file, const Text& temp) {
  if (!Exists(file)) return true;
  ChildPlaces places = {platform::SystemFolder(), platform::WindowsFolder(), temp};
  if (places.systemFolder.empty()) return false;
  ProgramSetting setting = {places.systemFolder, ChildEnvironment(places)};
  Text regsvr32 = places.systemFolder + "\\regsvr32.exe";
  ProgramRun run = RunInstallationProgram(regsvr32, Text("\"") + regsvr32 + "\" /s /u \"" + file + "\"",
                                          platform::kShowHide, places.systemFolder, setting);
  return run.started && run.exitCode == 0;
}

// The levels the undo holds while it works below them: every level from the
// drive's root down, each checked (a folder, no link, where its path says)
// and kept from being renamed or replaced until it is let go. What the undo
// deletes, moves back or re-secures lies in a folder held so, and is opened
// once and judged through that handle (OpenChecked), as the removal does.
FolderSet undoHeld = NoFolders();

// The folder at path itself, held with relabel, while it is still a real
// folder (no link) where its held parent's real place and its name say: a
// descriptor or label goes back through this handle, never to a link's
// target. Null when it is gone, no folder any more, or leads elsewhere.
platform::FileHandle HoldRealFolder(const Text& path) {
  long cut = FindLastChar(path.c_str(), '\\');
  if (cut < 2) return nullptr;
  Text parentPath(path.c_str(), static_cast<size_t>(cut) == 2 ? 3 : static_cast<size_t>(cut));
  if (HoldFolder(&undoHeld, parentPath.c_str(), HoldRules{false, false, false}).problem != FolderProblem::kNone) {
    ReleaseFolders(&undoHeld);
    return nullptr;
  }
  Text expected = PlaceIn(*FindHeld(&undoHeld, parentPath.c_str())) + FileNameOf(path.c_str());
  platform::FileHandle folder = platform::HoldPath(path.c_str(), true);
  if (!folder) return nullptr;
  uint32_t attributes = platform::HeldAttributes(folder);
  if (attributes == platform::kInvalidAttributes || !(attributes & platform::kAttributeDirectory) ||
      (attributes & platform::kAttributeReparsePoint) ||
      !SameTextIgnoringCase(platform::FinalPath(folder).c_str(), expected.c_str())) {
    platform::CloseFile(folder);
    return nullptr;
  }
  return folder;
}

// True when held (a file or folder held by HoldPath) is a real one (no link),
// a folder exactly when folder, where path says, owned by Administrators or
// SYSTEM, and nobody else may change it.
bool OnlyAdministrators(platform::FileHandle held, const Text& path, bool folder) {
  uint32_t attributes = platform::HeldAttributes(held);
  platform::Control control;
  return attributes != platform::kInvalidAttributes && !(attributes & platform::kAttributeReparsePoint) &&
         ((attributes & platform::kAttributeDirectory) != 0) == folder &&
         SameTextIgnoringCase(platform::FinalPath(held).c_str(), path.c_str()) &&
         platform::ReadControl(held, &control) && control.ownerTrusted && !control.othersMayWrite;
}

// Removes a folder of ours with what it holds (a temporary folder, a folder
// of set-aside files, the journal's) only while it has a name the installer
// gives them and is still administrators' alone, as it was made: one
// somebody else made or may change, or a name a damaged line gives, is
// never walked. True when it is gone.
bool RemoveOwnFolder(const Text& folder) {
  if (!IsPrivateFolderName(folder, kSetupFolderPrefix) && !IsPrivateFolderName(folder, kJournalFolderPrefix)) {
    LogLine(Text("保留（不是安装程序建立的文件夹的名字，不进入也不删除）：") + folder);
    return false;
  }
  platform::FileHandle held = platform::HoldPath(folder.c_str(), false);
  if (!held) return !Exists(folder);
  bool ours = OnlyAdministrators(held, folder, true);
  platform::CloseFile(held);
  if (!ours) {
    LogLine(Text("保留（不再是安装程序建立的仅管理员可改的文件夹，不进入也不删除）：") + folder);
    return false;
  }
  return RemoveFolderTree(folder.c_str());
}

// How a file the installation wrote is found when its change is undone.
enum class Found {
  kGone,     // nothing there (never made, or taken away already)
  kOurs,     // what the installation wrote, or nothing of anybody's: a
             // write a power cut tore off (no bytes, or only zero bytes
             // where its data never reached the disk)
  kChanged,  // somebody changed it since: theirs now
  kOther,    // a folder, a link, a second name, or below a level that is one: never followed
  kUnread,   // it cannot be read (in use)
};

// The CRC-32 of size zero bytes.
uint32_t ZeroCrc(uint64_t size) {
  static const unsigned char kZeros[4096] = {0};
  uLong sum = crc32(0L, Z_NULL, 0);
  for (uint64_t left = size; left > 0;) {
    uInt piece = left < sizeof kZeros ? static_cast<uInt>(left) : static_cast<uInt>(sizeof kZeros);
    sum = crc32(sum, kZeros, piece);
    left -= piece;
  }
  return static_cast<uint32_t>(sum);
}

// True for a file directly in the system folder (the shared driver and grid
// control): only administrators may change any level of it.
bool InSystemFolder(const Text& path) {
  Text system = platform::SystemFolder();
  long cut = FindLastChar(path.c_str(), '\\');
  return !system.empty() && cut >= 0 && static_cast<size_t>(cut) == system.size() &&
         SameTextIgnoringCase(Text(path.c_str(), system.size()).c_str(), system.c_str());
}

// Lets go of a file OpenWritten left open.
void LetGo(CheckedFile* file) {
  if (file->handle) platform::CloseFile(file->handle);
  file->handle = nullptr;
}

// The folder of the file at path, without a trailing "\"; "" for a bare name.
Text FolderOf(const Text& path) {
  long cut = FindLastChar(path.c_str(), '\\');
  return cut < 0 ? Text() : Text(path.c_str(), static_cast<size_t>(cut));
}

// True when the folder of path, held in undoHeld, is administrators' alone.
bool OthersCannotChangeFolderOf(const Text& path) {
  Text parent = FolderOf(path);
  HeldFolder* folder = parent.empty() ? nullptr : FindHeld(&undoHeld, parent.c_str());
  platform::Control control;
  return folder && platform::ReadControl(folder->handle, &control) && control.ownerTrusted && !control.othersMayWrite;
}

// Opens the file at path once, below its held levels, and judges it through
// that handle against the size and CRC-32 the line gave (fields sizeField
// and sizeField + 1). A line without them (the shell wrote the file: its
// bytes were not known) takes whatever is there for ours only in a folder
// no other account may change; sums that cannot be read prove nothing
// ours. file keeps the handle open for kOurs and kChanged; *why says what
// kept it from being judged.
Found OpenWritten(const Text& path, const char* line, int sizeField, CheckedFile* file, Text* why) {
  switch (InSystemFolder(path) ? OpenSystemFile(path, file, why) : OpenChecked(&undoHeld, path, false, file, why)) {
    case Opened::kGone:
      return Found::kGone;
    case Opened::kRefused:
      return Found::kOther;
    case Opened::kUnread:
      return Found::kUnread;
    case Opened::kOpen:
      break;
  }
  Text sizeText = Field(line, sizeField), crcText = Field(line, sizeField + 1);
  if (Equal(sizeText, "-")) return Found::kChanged;  // the installation removed it: whoever made it since
  const char* p = sizeText.c_str();
  const char* q = crcText.c_str();
  uint64_t size = 0;
  uint32_t crc = 0;
  if (sizeText.empty() && crcText.empty()) {
    if (InSystemFolder(path) || OthersCannotChangeFolderOf(path)) return Found::kOurs;
    *why = "所在的文件夹其他用户可以改动，无法确认是安装程序写的";
    LetGo(file);
    return Found::kOther;
  }
  if (!ReadDecimal(&p, &size) || *p || !ReadHex(&q, &crc) || *q) return Found::kChanged;
  uint64_t nowSize = 0;
  uint32_t nowCrc = 0;
  if (!HandleChecksum(file->handle, &nowSize, &nowCrc)) {
    *why = Text("无法读取：") + ErrorReason(platform::LastErrorCode());
    platform::CloseFile(file->handle);
    file->handle = nullptr;
    return Found::kUnread;
  }
  if ((nowSize == size && nowCrc == crc) || nowCrc == ZeroCrc(nowSize)) return Found::kOurs;
  return Found::kChanged;
}

// Takes a file of ours away from path after it could not be deleted because
// it is in use (a running program's image, as the uninstaller's own file is
// while its copy undoes): renamed into folder (the journal's, which only
// administrators may change), so that its place is free for what it
// replaced, and deleted by Windows at its next start. A rename cannot leave
// its volume: a file on another volume goes into a new folder of
// administrators' in that volume's root (*otherVolume, made once and kept
// for the next), as Windows Installer keeps its own there. False when it
// could not be renamed (held without delete sharing, or no folder could be
// made).
bool RenameInUseAside(const Text& path, const Text& folder, int* count, Text* otherVolume) {
  uint32_t error = platform::LastErrorCode();
  if (error != kAccessDenied && error != kSharingViolation) return false;
  Text name = Text("\\在用-") + NumberText(++*count);
  Text into = folder;
  platform::SetLastErrorCode(0);
  bool moved = platform::MoveWithoutCopy(path.c_str(), (into + name).c_str());
  if (!moved && platform::LastErrorCode() == kNotSameDevice && path.size() > 3 && path.c_str()[1] == ':') {
    Text root(path.c_str(), 2);
    if (otherVolume->empty() || !SameTextIgnoringCase(Text(otherVolume->c_str(), 2).c_str(), root.c_str())) {
      *otherVolume = MakePrivateFolder(root, kSetupFolderPrefix);
    }
    into = *otherVolume;
    platform::SetLastErrorCode(0);
    moved = !into.empty() && platform::MoveWithoutCopy(path.c_str(), (into + name).c_str());
  }
  if (!moved) {
    platform::SetLastErrorCode(error);
    return false;
  }
  platform::RemoveAtRestart((into + name).c_str());
  platform::RemoveAtRestart(into.c_str());
  LogLine(Text("撤销：") + path + " 正在使用，已改名为 " + into + name + "，Windows 下次启动时删除");
  return true;
}


// A free name beside path for the file it replaced: "<path>.安装前", or with
// a number after it when that is taken.
Text BesideName(const Text& path) {
  Text beside = path + ".安装前";
  for (int n = 2; Exists(beside) && n < 100; ++n) beside = path + ".安装前" + NumberText(n);
  return beside;
}

// Takes the line at *p (lines end with CR LF) into *line, without its line
// end, and moves *p past it; false at the end, or at a last line with no end
// (cut short: its change was never made).
bool NextLine(const char** p, Text* line) {
  const char* end = strstr(*p, "\r\n");
  if (!end) return false;
  *line = Text(*p, static_cast<size_t>(end - *p));
  *p = end + 2;
  return true;
}

// The folders set-aside files may lie in, after a journal's lines: its own
// folder and those of its A lines, "\n" before each and "\\\n" after.
Text AsideFolders(const Text& lines, const Text& folder) {
  Text folders = Text("\n") + folder + "\\\n";
  Text line;
  for (const char* p = lines.c_str(); NextLine(&p, &line);) {
    if (line.c_str()[0] == 'A') folders += Field(line.c_str(), 1) + "\\\n";
  }
  return folders;
}

// True when the set-aside file a line names lies right in one of folders
// (AsideFolders) under a number, as the installer names them: a line that
// names anything else was damaged, and is never followed to move or
// delete what it names.
bool InAsideFolder(const Text& aside, const Text& folders) {
  const char* name = FileNameOf(aside.c_str());
  if (!*name || strspn(name, "0123456789") != strlen(name)) return false;
  Text parent(aside.c_str(), static_cast<size_t>(name - aside.c_str()));
  for (const char* p = folders.c_str(); *p == '\n';) {
    const char* end = strchr(p + 1, '\n');
    if (!end) break;
    if (static_cast<size_t>(end - p - 1) == parent.size() && !parent.empty() &&
        SameTextIgnoringCase(Text(p + 1, parent.size()).c_str(), parent.c_str())) {
      return true;
    }
    p = end;
  }
  return false;
}

// What undoing works with: the folder for the programs it starts, the
// report it fills, the W lines met so far (newest first), each "\n" before
// it, for the V lines below them, and the keys somebody else wrote to since
// the installation did ("\n" around each).
struct Undo {
  Text temp;  // the journal's folder
  UndoReport* report;
  int inUse = 0;  // files of ours renamed aside because they were in use
  Text otherVolume = Text();  // where those on another volume than the journal went
  Text written = "\n";
  Text touched = "\n";
  Text asideFolders = Text();  // where set-aside files may lie (AsideFolders)
};

// True when somebody else counts the shared file at path now (the counts of
// ours already taken back): it is theirs too, and stays as it is.
bool CountedByOthers(const Text& path) {
  uint32_t count = 0;
  return platform::ReadMachineRegistryNumber(kSharedDllsKey, path.c_str(), &count) && count > 0;
}

// The data of the newest W line for key and value met so far (its kind
// field first), "" when there is none.
Text WrittenValue(const Undo& undo, const Text& key, const Text& value) {
  Text mark = Text("\nW\t") + key + "\t" + value + "\t";
  const char* found = strstr(undo.written.c_str(), mark.c_str());
  if (!found) return Text();
  const char* start = found + mark.size();
  const char* end = strchr(start, '\n');
  return Text(start, end ? static_cast<size_t>(end - start) : strlen(start));
}

// A registry value as a kind ("-", "S" or "W") and its data (hex or decimal).
struct Value {
  Text kind;
  Text data;
};

// The value now, as the journal spells it; false when it cannot be read.
bool ReadValue(const char* key, const char* value, Value* now) {
  Text text;
  uint32_t number = 0;
  platform::SetLastErrorCode(0);
  if (platform::ReadMachineRegistryText(key, value, &text)) {
    *now = {"S", Hex(text)};
  } else if (platform::ReadMachineRegistryNumber(key, value, &number)) {
    *now = {"W", NumberText(number)};
  } else if (platform::LastErrorCode() == kFileNotFound) {
    *now = {"-", ""};
  } else {
    return false;  // there, but it cannot be read
  }
  return true;
}

bool SameValue(const Value& a, const Value& b) {
  return Equal(a.kind, b.kind.c_str()) && Equal(a.data, b.data.c_str());
}

// Gives value of key the kind and data of to; false, with the registry's
// error, when it cannot.
bool WriteValue(const char* key, const char* value, const Value& to) {
  platform::SetLastErrorCode(0);
  if (Equal(to.kind, "S")) return platform::WriteMachineRegistryText(key, value, FromHex(to.data).c_str());
  if (Equal(to.kind, "W")) {
    return platform::WriteMachineRegistryNumber(key, value, static_cast<uint32_t>(strtoul(to.data.c_str(), nullptr, 10)));
  }
  return platform::DeleteMachineRegistryValue(key, value) || platform::LastErrorCode() == kFileNotFound;
}

// Undoes a V line: the value goes back to before while it is still what
// the installation made it (its W line; without one, whatever it is). A
// count somebody else changed since loses our increment alone; any other
// value somebody changed is theirs and stays.
void UndoValue(const char* line, Undo* undo) {
  Text key = Field(line, 1), name = Field(line, 2);
  Value before = {Field(line, 3), Field(line, 4)};
  Value now;
  if (!ReadValue(key.c_str(), name.c_str(), &now)) {
    Problem(&undo->report->problems, Text("读取注册表值 HKLM\\") + key + " " + name, platform::LastErrorCode());
    return;
  }
  if (SameValue(now, before)) return;  // never written, or put back already
  // What the installation made it: said on the line, or by a W line after.
  Text after = Field(line, 5).empty() ? WrittenValue(*undo, key, name) : Field(line, 5) + "\t" + Field(line, 6);
  Value made = {Field(after.c_str(), 0), Field(after.c_str(), 1)};
  Value to = before;
  // In a key somebody else wrote to since, a value that is still ours may
  // be theirs as much (the same driver registered by another product):
  // only a count loses our increment.
  bool shared = strstr(undo->touched.c_str(), (Text("\n") + key + "\n").c_str()) != nullptr;
  if (!after.empty() && (!SameValue(now, made) || shared)) {
    bool count = Equal(made.kind, "W") && Equal(now.kind, "W") && !Equal(before.kind, "S");
    long long ours = strtoll(made.data.c_str(), nullptr, 10) - strtoll(before.data.c_str(), nullptr, 10);
    if (!count || ours <= 0) {
      LogLine(Text("保留（安装后已被改变）：注册表值 HKLM\\") + key + " " + name);
      undo->report->changed += Text("注册表值 HKLM\\") + key + " " + name + "\r\n";
      return;
    }
    long long left = strtoll(now.data.c_str(), nullptr, 10) - ours;
    to = left > 0 || Equal(before.kind, "W") ? Value{"W", NumberText(left > 0 ? left : 0)} : Value{"-", ""};
  }
  if (!WriteValue(key.c_str(), name.c_str(), to)) {
    Problem(&undo->report->problems, Text("恢复注册表值 HKLM\\") + key + " " + name, platform::LastErrorCode());
    return;
  }
  LogLine(Text("撤销：恢复注册表值 HKLM\\") + key + " " + name);
}

// Undoes the change of one line. Adds what could not be undone, what is
// never undone and what somebody changed since to undo's report.
void UndoLine(const char* line, Undo* undo) {
  char kind = line[0];
  Text first = Field(line, 1);
  Text* problems = &undo->report->problems;
  switch (kind) {
    case 'N': {
      CheckedFile file;
      Text why;
      Found found = OpenWritten(first, line, 2, &file, &why);
      if (found == Found::kGone) return;
      if (found == Found::kUnread) {
        Problem(problems, Text("删除安装时新建的文件 ") + first, why);
        return;
      }
      if (found == Found::kOther) {
        LogLine(Text("保留（") + why + "，没有跟随也没有删除）：" + first);
        undo->report->changed += first + "（" + why + "）\r\n";
        return;
      }
      if (found == Found::kChanged || CountedByOthers(first)) {
        LetGo(&file);
        LogLine(Text("保留（安装后已被改变）：") + first);
        undo->report->changed += first + "\r\n";
        return;
      }
      if (!DeleteChecked(&file, Text("撤销：删除 ") + first) && !RenameInUseAside(first, undo->temp, &undo->inUse, &undo->otherVolume)) {
        Problem(problems, Text("删除安装时新建的文件 ") + first, platform::LastErrorCode());
      }
      return;
    }
    case 'R':
    case 'Y': {
      Text aside = Field(line, 2);
      if (!InAsideFolder(aside, undo->asideFolders)) return;  // a damaged line: nothing of ours
      if (!Exists(aside)) return;  // never moved, or already back
      CheckedFile file;
      Text why;
      Found found = OpenWritten(first, line, 3, &file, &why);
      if (found == Found::kUnread || found == Found::kOther) {
        // The file set aside stays where it is until its place can be
        // judged: it is all that is left of what was there.
        Problem(problems, Text("恢复原来的文件 ") + first, why);
        return;
      }
      if (found == Found::kOurs && !DeleteChecked(&file, Text("撤销：删除安装时写入的 ") + first) &&
          !RenameInUseAside(first, undo->temp, &undo->inUse, &undo->otherVolume)) {
        Problem(problems, Text("删除安装时写入的文件 ") + first, platform::LastErrorCode());
        return;
      }
      LetGo(&file);
      // Somebody's work since: it stays, and what it replaced goes beside it.
      Text to = found == Found::kChanged ? BesideName(first) : first;
      platform::SetLastErrorCode(0);
      bool back = kind == 'R' ? platform::MoveWithoutCopy(aside.c_str(), to.c_str())
                              : platform::CopyFileReplacing(aside.c_str(), to.c_str());
      if (!back) {
        Problem(problems, Text("恢复原来的文件 ") + to, platform::LastErrorCode());
        return;
      }
      if (found == Found::kChanged) {
        LogLine(Text("保留（安装后已被改变）：") + first + "；安装前的文件放在 " + to);
        undo->report->changed += first + "（安装前的文件放在 " + to + "）\r\n";
      } else {
        LogLine(Text("撤销：恢复原来的 ") + first);
      }
      return;
    }
    case 'D': {
      // No hold of ours may lie on it: only the levels above it are held.
      ReleaseFolders(&undoHeld);
      CheckedFile folder;
      Text why;
      switch (OpenChecked(&undoHeld, first, true, &folder, &why)) {
        case Opened::kGone:
          return;
        case Opened::kRefused:
        case Opened::kUnread:
          LogLine(Text("保留文件夹（") + why + "）：" + first);
          return;
        case Opened::kOpen:
          break;
      }
      if (platform::DeleteByHandle(folder.handle)) LogLine(Text("撤销：删除文件夹 ") + first);
      else LogLine(Text("保留文件夹（其中还有不是本次安装写入的文件）：") + first);
      return;
    }
    case 'P': {
      Text before = Field(line, 2);
      platform::FileHandle folder = HoldRealFolder(first);
      if (!folder) return;  // gone (an undone D line took it) or no folder any more
      Text now;
      if (!platform::ReadFolderDacl(folder, &now) || !Equal(now, before.c_str())) {
        platform::SetLastErrorCode(0);
        if (platform::WriteFolderDacl(folder, before.c_str())) {
          LogLine(Text("撤销：恢复文件夹原来的权限 ") + first);
        } else {
          Problem(problems, Text("恢复文件夹原来的权限 ") + first, platform::LastErrorCode());
        }
      }
      platform::CloseFile(folder);
      return;
    }
    case 'L': {
      platform::Label before = {Field(line, 2).c_str()[0] == '1',
                                static_cast<uint32_t>(strtoul(Field(line, 3).c_str(), nullptr, 10)),
                                static_cast<uint32_t>(strtoul(Field(line, 4).c_str(), nullptr, 10)),
                                static_cast<uint32_t>(strtoul(Field(line, 5).c_str(), nullptr, 10))};
      platform::FileHandle folder = HoldRealFolder(first);
      if (!folder) return;  // gone (an undone D line took it) or no folder any more
      platform::Label now;
      bool same = platform::ReadLabel(folder, &now) && now.present == before.present &&
                  (!now.present || (now.level == before.level && now.policy == before.policy &&
                                    now.flags == before.flags));
      if (!same) {
        platform::SetLastErrorCode(0);
        if (platform::WriteLabel(folder, before)) {
          LogLine(Text("撤销：恢复文件夹原来的完整性标签 ") + first);
        } else {
          Problem(problems, Text("恢复文件夹原来的完整性标签 ") + first, platform::LastErrorCode());
        }
      }
      platform::CloseFile(folder);
      return;
    }
    case 'E': {
      // Made again only in its held, checked parent.
      long cut = FindLastChar(first.c_str(), '\\');
      Text parent(first.c_str(), cut < 0 ? 0 : static_cast<size_t>(cut));
      if (cut < 3 || Exists(first) ||
          HoldFolder(&undoHeld, parent.c_str(), HoldRules{false, false, false}).problem != FolderProblem::kNone) {
        return;
      }
      if (platform::MakeDirectory(first.c_str())) LogLine(Text("撤销：重建文件夹 ") + first);
      return;
    }
    case 'V':
      UndoValue(line, undo);
      return;
    case 'W':
      undo->written = Text("\n") + line + undo->written;
      return;
    case 'K':
      if (!platform::MachineRegistryKeyExists(first.c_str())) return;
      // What is still in it is somebody else's: the key stays for them.
      if (!platform::MachineRegistryKeyIsEmpty(first.c_str())) {
        LogLine(Text("保留（安装后别的程序写入了内容）：注册表项 HKLM\\") + first);
        return;
      }
      platform::SetLastErrorCode(0);
      if (!platform::DeleteMachineRegistryKey(first.c_str()) && platform::LastErrorCode() != kFileNotFound) {
        Problem(problems, Text("删除安装时新建的注册表项 HKLM\\") + first, platform::LastErrorCode());
      } else {
        LogLine(Text("撤销：删除注册表项 HKLM\\") + first);
      }
      return;
    case 'G':
      // Registered by another program too since: it stays registered for it.
      if (CountedByOthers(first)) {
        LogLine(Text("保留（别的程序也登记了它）：") + first + " 的 COM 注册");
        return;
      }
      // A control whose unregistration fails (a library it needs is gone)
      // fails the same way at every start: it is told, and not retried.
      if (!Unregister(first, undo->temp)) {
        LogLine(Text("没有能取消 ") + first + " 的 COM 注册（regsvr32 /u 没有成功）");
        undo->report->unregistered += first + "\r\n";
      }
      return;
    case 'T':
      ReleaseFolders(&undoHeld);  // no hold of ours may lie on it or in it
      RemoveOwnFolder(first);
      return;
    case 'S':
      undo->report->kept += first + "\r\n";
      return;
    case 'Q':
      // A service the installation stopped runs again, as it did before.
      LogLine(Text("撤销：启动服务 ") + first +
              (StartServiceByName(first.c_str()) ? "：已启动或已请求启动" : "：没有能启动"));
      return;
    default:
      return;
  }
}

// Deletes a set-aside file (in the journal's folder, or the set-aside
// folder on the install volume) through the handle that checked it, below
// held levels; true when it is gone. A failure is logged.
bool DeleteSetAside(const Text& aside) {
  CheckedFile file;
  Text why;
  switch (OpenChecked(&undoHeld, aside, false, &file, &why)) {
    case Opened::kGone:
      return true;
    case Opened::kRefused:
    case Opened::kUnread:
      LogLine(Text("留存的旧文件没有删除（") + why + "）：" + aside);
      return false;
    case Opened::kOpen:
      break;
  }
  return DeleteChecked(&file, Text("删除留存的旧文件 ") + aside);
}

// Deletes the set-aside files and folders the lines name (after a success,
// or after everything was undone), then the journal's folder and the
// registry value; true when everything went.
bool CleanUp(const Text& lines, const Text& folder) {
  bool clean = true;
  const Text asideFolders = AsideFolders(lines, folder);
  Text line;
  for (const char* p = lines.c_str(); NextLine(&p, &line);) {
    char kind = line.c_str()[0];
    if (kind == 'R' || kind == 'Y') {
      Text aside = Field(line.c_str(), 2);
      if (InAsideFolder(aside, asideFolders) && !DeleteSetAside(aside)) clean = false;
    } else if (kind == 'A') {
      ReleaseFolders(&undoHeld);  // no hold of ours may lie in it
      Text aside = Field(line.c_str(), 1);
      if (Exists(aside) && !RemoveOwnFolder(aside)) clean = false;
    }
  }
  ReleaseFolders(&undoHeld);
  if (!clean) return false;
  if (!folder.empty() && Exists(folder) && !RemoveOwnFolder(folder)) return false;
  return ForgetJournal();
}

// The keys of lines in which a value the installation wrote is something
// else now, neither what it was before nor what the installation made it:
// somebody else wrote to them since ("\n" around each).
Text TouchedKeys(const Text& lines) {
  Text touched = "\n";
  Text line;
  for (const char* p = lines.c_str(); NextLine(&p, &line);) {
    const char* text = line.c_str();
    bool written = text[0] == 'W';
    if (!written && (text[0] != 'V' || Field(text, 5).empty())) continue;
    Text key = Field(text, 1);
    Value made = written ? Value{Field(text, 3), Field(text, 4)} : Value{Field(text, 5), Field(text, 6)};
    Value before = written ? made : Value{Field(text, 3), Field(text, 4)};
    Value now;
    if (ReadValue(key.c_str(), Field(text, 2).c_str(), &now) && !SameValue(now, made) &&
        !SameValue(now, before)) {
      touched += key + "\n";
    }
  }
  return touched;
}

// Undoes lines newest first; true when nothing failed.
bool UndoAll(const Text& lines, const Text& temp, UndoReport* report) {
  Undo undo = {temp, report};
  undo.touched = TouchedKeys(lines);
  undo.asideFolders = AsideFolders(lines, temp);
  const char* start = lines.c_str();
  const char* end = start + lines.size();
  while (end > start) {
    const char* stop = end - 2;  // the "\r\n" of this line
    if (stop < start) break;
    const char* line = stop;
    while (line > start && line[-1] != '\n') --line;
    Text text(line, static_cast<size_t>(stop - line));
    end = line;
    UndoLine(text.c_str(), &undo);
  }
  ReleaseFolders(&undoHeld);
  return report->problems.empty();
}

// Cleans up after a journal that is done with (committed, or wholly
// undone): what cannot be deleted now (a set-aside file somebody holds
// open) is only a leftover in a folder of administrators', which blocks
// nothing: it is logged, and the journal is forgotten all the same.
void LeaveLeftovers(const Text& lines, const Text& folder) {
  if (CleanUp(lines, folder)) return;
  LogResult(Text("删除回滚记录和留存的旧文件（留在仅管理员可改的 ") + folder + "）", false, platform::LastErrorCode());
  ForgetJournal();
}

// How the journal the registry names was found.
enum class Journaled {
  kRead,     // its lines were read
  kNothing,  // no folder, or a folder with nothing but an empty journal: no change was made
  kDamaged,  // missing or damaged while its folder holds what it set aside
  kForeign,  // it or its folder is not administrators' alone: somebody else could have written it
};

// Names the entries of a folder but the journal's file, "\n" after each.
void NoteOtherEntry(const char* name, uint32_t, void* context) {
  if (!SameTextIgnoringCase(name, kJournalName)) *static_cast<Text*>(context) += Text(name) + "\n";
}

// Reads the journal at file in folder: only while its folder is held and
// both are administrators' alone, as the installer made them. A journal
// somebody else could have written is never followed: its lines could make
// the elevated undo write, move or delete anything.
Journaled ReadOwnJournal(const Text& folder, const Text& file, Text* lines) {
  platform::FileHandle heldFolder = platform::HoldPath(folder.c_str(), false);
  if (!heldFolder) {
    uint32_t error = platform::LastErrorCode();
    return error == kFileNotFound || error == kPathNotFound ? Journaled::kNothing : Journaled::kForeign;
  }
  Journaled found = Journaled::kForeign;
  if (OnlyAdministrators(heldFolder, folder, true)) {
    Text others;
    platform::ListFolder(folder.c_str(), NoteOtherEntry, &others);
    platform::FileHandle heldFile = platform::HoldPath(file.c_str(), false);
    if (!heldFile) {
      found = others.empty() ? Journaled::kNothing : Journaled::kDamaged;
    } else {
      if (!OnlyAdministrators(heldFile, file, false)) {
        found = Journaled::kForeign;
      } else if (ReadWholeFile(file.c_str(), lines) &&
                 strncmp(lines->c_str(), kJournalHeader, strlen(kJournalHeader)) == 0) {
        found = Journaled::kRead;
      } else {
        found = lines->empty() && others.empty() ? Journaled::kNothing : Journaled::kDamaged;
      }
      platform::CloseFile(heldFile);
    }
  }
  platform::CloseFile(heldFolder);
  return found;
}

// Lets go of the journal's file handle.
void CloseJournalFile() {
  if (journal.handle) platform::CloseFile(journal.handle);
  journal.handle = nullptr;
}

// The journal's file the registry names, in *file; false when it names
// none, or one that is not where the installer makes them (then it is
// forgotten, and logged).
bool NamedJournal(Text* file) {
  if (!platform::ReadMachineRegistryText(kPointerKey, kPointerValue, file)) return false;
  Text folder = FolderOf(*file);
  Text expected = platform::WindowsFolder() + "\\Temp\\" + kJournalFolderPrefix + "-";
  // Only a journal of ours, where the installer makes them, is followed.
  if (Below(*file, expected) && Equal(Text(file->c_str() + folder.size() + 1), kJournalName)) return true;
  LogLine(Text("忽略注册表中不属于本程序的回滚记录位置：") + *file);
  ForgetJournal();
  return false;
}

}  // namespace

bool BeginJournal(const Text& installDir, InstallFailure* failure) {
  open = false;
  journal = Journal();
  uint32_t error = 0;
  journal.folder = MakeJournalFolder(&error);
  if (journal.folder.empty()) {
    LogResult("创建回滚记录的文件夹", false, error);
    return Failed(failure, "无法开始安装。", Text("无法创建回滚记录的文件夹（") + ErrorReason(error) + "）。");
  }
  journal.file = journal.folder + "\\" + kJournalName;
  journal.installDir = installDir;
  platform::SetLastErrorCode(0);
  // With the descriptor its folder passes on: only administrators may read
  // it, so nobody learns the names it holds before they are made.
  journal.handle = platform::CreateNewFile(journal.file.c_str());
  error = platform::LastErrorCode();
  bool named = false;
  if (journal.handle) {
    open = true;
    named = Append(Text(kJournalHeader) + "\t" + installDir, true);
    if (!named) error = platform::LastErrorCode();
  }
  LogResult(Text("开始回滚记录 ") + journal.file, named, error);
  if (!named) {
    open = false;
    CloseJournalFile();
    CleanUp(Text(), journal.folder);
    return Failed(failure, "无法开始安装。", Text("无法写出回滚记录（") + ErrorReason(error) + "）。");
  }
  return true;
}

bool JournalOpen() { return open; }

FileSum SumOf(const void* data, uint64_t size) {
  uLong sum = crc32(0L, Z_NULL, 0);
  const Bytef* bytes = static_cast<const Bytef*>(data);
  for (uint64_t left = size; left > 0;) {
    uInt piece = left < (1u << 30) ? static_cast<uInt>(left) : (1u << 30);
    sum = crc32(sum, bytes, piece);
    bytes += piece;
    left -= piece;
  }
  return FileSum{size, static_cast<uint32_t>(sum)};
}

bool JournalFileWrite(const Text& path, const FileSum* written, bool notedIfMissing) {
  if (!open) return true;
  uint32_t attributes = platform::GetAttributes(path.c_str());
  if (attributes == platform::kInvalidAttributes) {
    if (notedIfMissing) return true;
    return Append(Text("N\t") + path + SumFields(written ? Leaves::kSum : Leaves::kUnknown, written), true);
  }
  // A folder or a link at the name: the write itself refuses it.
  if (attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint)) return true;
  return SetAside(path, written ? Leaves::kSum : Leaves::kUnknown, written);
}

bool JournalNewFile(const Text& path, const FileSum& written) {
  if (!open) return true;
  // Kept until JournalFlush writes the batch at once: none of its files is
  // made before then.
  Text line = Text("N\t") + path + SumFields(Leaves::kSum, &written) + "\r\n";
  journal.lines += line;
  journal.batch += line;
  return true;
}

bool JournalFlush() { return !open || WriteOut(Text(), true); }

bool JournalServiceStop(const char* service) { return Append(Text("Q\t") + service, true); }

bool JournalTemporaryFile(const Text& path, const FileSum& written) {
  return Append(Text("N\t") + path + SumFields(Leaves::kSum, &written), false);
}


bool JournalFileRemoval(const Text& path) { return !open || SetAside(path, Leaves::kNothing, nullptr); }

bool JournalFolderMade(const Text& path) { return Append(Text("D\t") + path, true); }

bool JournalFolderRights(const Text& path, platform::FileHandle held) {
  if (!open) return true;
  Text dacl;
  if (!platform::ReadFolderDacl(held, &dacl)) return false;
  return Append(Text("P\t") + path + "\t" + dacl, true);
}

bool JournalLabel(const Text& path, const platform::Label& label) {
  return Append(Text("L\t") + path + "\t" + (label.present ? "1" : "0") + "\t" + NumberText(label.level) +
                    "\t" + NumberText(label.policy) + "\t" + NumberText(label.flags),
                true);
}

bool JournalFolderRemoved(const Text& path) { return Append(Text("E\t") + path, true); }

bool JournalRegistryValue(const char* key, const char* value, const Intended* intended) {
  if (!open) return true;
  // The key's absence once, before its first value.
  Text made = Text("K\t") + key + "\r\n";
  if (!platform::MachineRegistryKeyExists(key) && !strstr(journal.lines.c_str(), made.c_str()) &&
      !Append(Text(made.c_str(), made.size() - 2), true)) {
    return false;
  }
  Value before;
  if (!ReadValue(key, value, &before)) return false;
  Text line = Text("V\t") + key + "\t" + value + "\t" + before.kind + "\t" + before.data;
  if (intended) {
    line += intended->text ? Text("\tS\t") + Hex(intended->text) : Text("\tW\t") + NumberText(intended->number);
  }
  return Append(line, true);
}

bool JournalRegistryWritten(const char* key, const char* value) {
  if (!open) return true;
  Value now;
  if (!ReadValue(key, value, &now)) return false;
  return Append(Text("W\t") + key + "\t" + value + "\t" + now.kind + "\t" + now.data, true);
}

bool JournalRegistration(const Text& file) { return Append(Text("G\t") + file, true); }

bool JournalTemporaryFolder(const Text& folder) { return Append(Text("T\t") + folder, true); }

void JournalNote(const Text& text) { Append(Text("S\t") + text, true); }

namespace {

// Puts what the installation wrote on the disk: every file of the install
// volume and of Windows' (the system folder, the all-users desktop), and
// the machine's registry. What cannot be flushed is logged: the files are
// then on the disk as soon as Windows writes them of its own.
void MakeDurable() {
  Text windows = platform::WindowsFolder();
  Text volumes[2] = {Text(journal.installDir.c_str(), 3), Text(windows.c_str(), windows.size() < 3 ? 0 : 3)};
  for (int i = 0; i < 2; ++i) {
    if (volumes[i].empty() || (i == 1 && SameTextIgnoringCase(volumes[0].c_str(), volumes[1].c_str()))) continue;
    platform::SetLastErrorCode(0);
    if (!platform::FlushVolume(volumes[i].c_str())) {
      LogResult(Text("把写入的文件全部写到磁盘 ") + volumes[i], false, platform::LastErrorCode());
    }
  }
  platform::SetLastErrorCode(0);
  if (!platform::FlushMachineRegistry()) LogResult("把注册表的改动写到磁盘", false, platform::LastErrorCode());
}

}  // namespace

bool CommitJournal() {
  if (!open) return true;
  // What the mark commits reaches the disk before the mark: a power cut
  // right after it leaves the new version whole, never half of it.
  MakeDurable();
  bool marked = Append("Z", true);
  open = false;
  CloseJournalFile();
  if (!marked) {
    // Without the mark a later start would undo a finished installation:
    // the file goes, and with it the journal's claim.
    platform::RemoveFile(journal.file.c_str());
  }
  bool clean = CleanUp(journal.lines, journal.folder);
  LogLine(clean ? Text("删除回滚记录和安装前留存的旧文件") : Text("回滚记录或留存的旧文件没有全部删除，下次运行时再删"));
  journal = Journal();
  return clean;
}

bool RollBackJournal(UndoReport* report) {
  *report = UndoReport();
  if (!open) return true;
  open = false;
  CloseJournalFile();
  LogLine("撤销本次安装所做的改动");
  bool complete = UndoAll(journal.lines, journal.folder, report);
  if (complete) complete = CleanUp(journal.lines, journal.folder);
  LogLine(complete ? Text("已恢复到安装前的状态") : Text("没有能全部恢复，回滚记录保留在 ") + journal.file);
  journal = Journal();
  return complete;
}

Text PendingInstallDirectory() {
  Text file, lines;
  if (!NamedJournal(&file) || ReadOwnJournal(FolderOf(file), file, &lines) != Journaled::kRead) return Text();
  const char* header = lines.c_str() + strlen(kJournalHeader);
  const char* end = strstr(header, "\r\n");
  if (*header != '\t' || !end) return Text();
  return Text(header + 1, static_cast<size_t>(end - header - 1));
}

Interrupted FinishInterruptedInstallation(UndoReport* report) {
  *report = UndoReport();
  Text file;
  if (!NamedJournal(&file)) return Interrupted::kNone;
  Text folder = FolderOf(file);
  Text lines;
  switch (ReadOwnJournal(folder, file, &lines)) {
    case Journaled::kRead:
      break;
    case Journaled::kNothing:
      // Nothing was changed before the header was on the disk.
      LogLine(Text("上次安装的回滚记录 ") + file + " 不存在或没有内容：没有需要撤销的改动");
      CleanUp(Text(), folder);
      return Interrupted::kNone;
    case Journaled::kForeign:
      // Written, or open to be written, by somebody else: never followed.
      // What lies in its folder stays where it is.
      LogLine(Text("上次安装的回滚记录 ") + file + " 不是安装程序写的（其他用户可以改动它或它的文件夹），不按它撤销任何改动");
      report->problems = Text("它的回滚记录 ") + file + " 其他用户可以改动，安装程序不按它撤销任何改动。\r\n";
      ForgetJournal();
      return Interrupted::kUnusable;
    case Journaled::kDamaged:
      // Lost or damaged after the fact: what it set aside is all that is
      // left of the version before, and stays with its folder.
      LogLine(Text("上次安装的回滚记录 ") + file + " 已丢失或损坏，无法撤销那次安装；它留存的文件保留在 " + folder);
      report->problems = Text("它的回滚记录 ") + file + " 已丢失或损坏。那次安装之前的文件保留在 " + folder + "\r\n";
      ForgetJournal();
      return Interrupted::kUnusable;
  }
  // The header line itself is no change; a line cut short by the crash is
  // left out (its change was never made: each line is on the disk first).
  const char* body = strstr(lines.c_str(), "\r\n");
  Text changes;
  if (body) {
    const char* last = body + 2;
    for (const char* p = last; (p = strstr(p, "\r\n")) != nullptr; p += 2) last = p + 2;
    changes = Text(body + 2, static_cast<size_t>(last - (body + 2)));
  }
  bool committed = false;
  Text line;
  for (const char* p = changes.c_str(); NextLine(&p, &line);) {
    if (Equal(line, "Z")) committed = true;
  }
  if (committed) {
    LogLine(Text("上次安装已经完成，删除它留下的回滚记录 ") + file);
    LeaveLeftovers(changes, folder);
    return Interrupted::kCompleted;
  }
  LogLine(Text("上次安装没有完成（进程被结束或断电），先撤销它所做的改动：") + file);
  if (!UndoAll(changes, folder, report)) {
    LogLine("没有能全部撤销，回滚记录保留，下次运行时再试");
    return Interrupted::kFailed;
  }
  LeaveLeftovers(changes, folder);
  LogLine("已恢复到上次安装前的状态");
  return Interrupted::kRolledBack;
}

namespace {

// The sentence that names what somebody changed after the installation
// wrote it, "" when nothing.
Text ChangedSentence(const UndoReport& report) {
  Text sentence;
  if (!report.changed.empty()) {
    sentence += Text("\r\n\r\n下面这些在安装中断之后已被改动过（例如在那之后继续使用了程序），"
                     "所以保留现在的内容，没有撤销：\r\n") +
                report.changed;
  }
  if (!report.unregistered.empty()) {
    sentence += Text("\r\n\r\n下面这些控件的 COM 注册没有能取消（regsvr32 /u 没有成功）：\r\n") + report.unregistered;
  }
  return sentence;
}

}  // namespace

Text FinishInterruptedRun(const char* logPath, bool* stop) {
  *stop = false;
  Text file;
  if (!platform::ReadMachineRegistryText(kPointerKey, kPointerValue, &file)) return Text();
  OpenInstallLog(logPath, "");
  UndoReport report;
  Interrupted result = FinishInterruptedInstallation(&report);
  Text log = InstallLogPath();
  CloseInstallLog();
  Text where = log.empty() ? Text() : Text("\r\n\r\n详细经过记录在日志中：\r\n") + log;
  switch (result) {
    case Interrupted::kNone:
    case Interrupted::kCompleted:
      return Text();
    case Interrupted::kRolledBack:
      return Text("上次安装没有完成（安装程序被中断，例如断电或进程被结束）。") +
             (report.changed.empty() && report.unregistered.empty()
                  ? Text("它所做的改动已经撤销，计算机已恢复到那次安装前的状态。")
                  : Text("它所做的其余改动已经撤销。")) +
             (report.kept.empty() ? Text() : Text("已安装的数据库服务器保留。")) + ChangedSentence(report) +
             where;
    case Interrupted::kUnusable:
      return Text("上次安装没有完成（安装程序被中断，例如断电或进程被结束），但它所做的改动无法撤销：\r\n") +
             report.problems + where;
    case Interrupted::kFailed:
      *stop = true;
      return Text("上次安装没有完成，它所做的改动没有能全部撤销：\r\n") + report.problems +
             "请关闭正在使用这些文件的程序或重新启动计算机，然后再运行安装程序或卸载程序。" +
             ChangedSentence(report) + where;
  }
  return Text();
}

Text RollBackSentence(bool complete, const UndoReport& report) {
  bool whole = report.changed.empty() && report.unregistered.empty();
  Text sentence = !complete ? Text("本次安装所做的改动没有能全部撤销，下次运行安装程序或卸载程序时会再试。")
                  : whole   ? Text("本次安装所做的改动已全部撤销，计算机已恢复到安装前的状态。")
                            : Text("本次安装所做的其余改动已全部撤销。");
  if (!report.kept.empty()) sentence += "已安装的数据库服务器保留（它是独立的产品，可能已经保存了数据）。";
  return sentence + ChangedSentence(report);
}
