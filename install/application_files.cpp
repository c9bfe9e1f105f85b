#include "install/application_files.h"

#include <string.h>

#include "install/install_folder.h"
#include "install/install_journal.h"
#include "install/installation_record.h"
#include "install/installed_files.h"
#include "payload/archive.h"
#include "payload/safe_folders.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// The extraction under way.
const ApplicationExtraction* extraction = nullptr;

// The files the extraction makes where nothing was, one byte per file entry
// in the archive's order ('1': its N line went to the journal before the
// extraction began), and the next file entry's place.
struct NewFiles {
  Text noted;
  size_t next = 0;
};
NewFiles newFiles;

// What the extraction is about to make, noted in the journal before it
// begins: every level of every entry's path that is not there yet, the
// topmost first, each once, and every file that is not there yet.
struct FolderNotes {
  Text noted = "\n";  // each noted path followed by "\n"
  bool failed = false;
};

void NoteMissingFolders(const ArchiveEntryInfo& entry, void* context) {
  FolderNotes* notes = static_cast<FolderNotes*>(context);
  const Text& installDir = extraction->installDir;
  const char* path = entry.path;
  for (const char* p = path;; p = NextChar(p)) {
    bool end = *p == '\0';
    if (end && !entry.directory) break;
    if (end || *p == '\\') {
      Text folder = installDir + Text(path, static_cast<size_t>(p - path));
      Text mark = Text("\n") + folder + "\n";
      if (!strstr(notes->noted.c_str(), mark.c_str()) &&
          platform::GetAttributes(folder.c_str()) == platform::kInvalidAttributes) {
        notes->noted += mark.c_str() + 1;
        if (!notes->failed && !JournalFolderMade(folder)) notes->failed = true;
      }
    }
    if (end) break;
  }
  // After its folders: the undo goes newest first, and a folder goes only
  // once it is empty.
  if (!entry.directory) {
    Text file = installDir + path;
    bool missing = platform::GetAttributes(file.c_str()) == platform::kInvalidAttributes;
    newFiles.noted += missing ? "1" : "0";
    if (missing && !notes->failed && !JournalNewFile(file, FileSum{entry.size, entry.crc})) notes->failed = true;
  }
}

// Before each file the extraction writes: the one rule says whether it is
// written (what lies there moved aside in the journal first) or left; a
// closed wizard stops the extraction.
ExtractChoice ChooseEntry(const ArchiveEntryInfo& entry, void*) {
  if (extraction->cancelled && extraction->cancelled()) {
    platform::SetLastErrorCode(kExtractionCancelled);
    return ExtractChoice::kStop;
  }
  bool noted = newFiles.next < newFiles.noted.size() && newFiles.noted.c_str()[newFiles.next] == '1';
  ++newFiles.next;
  // A file found missing a moment ago, below levels the installation holds,
  // and already journaled as new, is written without a second and third
  // look: each look at a missing name is a scan of its folder on a volume
  // that compares names without case, and they made the extraction of many
  // small files half as slow again. Should somebody else have put a file at
  // that name since, in a folder users may add to, ours is written over it
  // (a program of ours is never left to somebody else), and the undo
  // deletes it only while it holds what we wrote.
  if (noted) return IsProgramFile(entry.path) ? ExtractChoice::kWriteAdminOnly : ExtractChoice::kWrite;
  if (ChooseArchiveFile(entry) != InstallChoice::kWrite) return ExtractChoice::kKeep;
  FileSum sum = {entry.size, entry.crc};
  if (!JournalFileWrite(extraction->installDir + entry.path, &sum, noted)) return ExtractChoice::kStop;
  // Programs are administrators' alone wherever they lie: nobody else may
  // replace what an administrator might start.
  return IsProgramFile(entry.path) ? ExtractChoice::kWriteAdminOnly : ExtractChoice::kWrite;
}

// A folder of the application that was there before, where others could
// change the place: it gets the application's descriptor, as a folder the
// extraction makes inherits it from the application's folder.
bool SecureExtractedFolder(HeldFolder* folder, void*) {
  Text application = extraction->installDir + kApplicationFolder + "\\";
  bool below = folder->path.size() > application.size() &&
               SameTextIgnoringCase(Text(folder->path.c_str(), application.size()).c_str(),
                                    application.c_str());
  if (!extraction->applicationRights || folder->made || !below) return true;
  return Secure(folder, platform::FolderRights::kApplication).problem == FolderProblem::kNone;
}

const ExtractFilter kChooseEntry = {ChooseEntry, nullptr, SecureExtractedFolder, JournalLabel};

}  // namespace

bool ExtractApplication(const Text& archive, const ApplicationExtraction& how, Text* why, uint32_t* error) {
  extraction = &how;
  FolderNotes notes;
  ExtractFailure listed;
  newFiles = NewFiles();
  bool noted = ListArchive(archive.c_str(), NoteMissingFolders, &notes, &listed) && !notes.failed;
  // One flush for the batch: every line is on the disk before any file is.
  if (noted && !JournalFlush()) notes.failed = true;
  if (!noted || notes.failed) {
    *error = notes.failed ? platform::LastErrorCode() : listed.error;
    *why = *error ? ErrorReason(*error) : Text("压缩包 zwj.zip ") + listed.problem + "。";
    extraction = nullptr;
    return false;
  }
  ExtractFailure stopped;
  // Over an earlier installation: what is the user's stays (ChooseEntry).
  int result = ExtractArchive(archive.c_str(), how.installDir.c_str(), &stopped, &kChooseEntry);
  extraction = nullptr;
  if (result != 1) {
    // The entry and the failed call's error tell a file in use, a full disk
    // and a damaged archive apart.
    *why = stopped.error ? ErrorReason(stopped.error) : Text("压缩包 zwj.zip ") + stopped.problem + "。";
    if (!stopped.entry.empty()) *why = Text("文件 ") + stopped.entry + "：" + *why;
  }
  LogLine(Text("解压 ") + archive + " 到 " + how.installDir + "：结果 " + NumberText(result) +
          (result == 1 ? Text("（成功）") : Text("（失败）") + *why));
  *error = result == 1 ? 0 : stopped.error;
  return result == 1;
}
