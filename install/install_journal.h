// The journal of an installation: every change the installation makes to
// the machine, written down before the change together with what was there
// before, so that a failed or cancelled installation undoes itself, and one
// that was cut off (a killed process, a power cut) is undone by the next
// start of the installer or the uninstaller.
//
// The journal is a file in a new folder below <Windows>\Temp that only
// administrators may change or read; the machine's registry names it while it is
// open (HKLM\SOFTWARE\CorvaneSetup, value "Journal"). A file that is
// replaced or removed is first moved aside on its own volume (renamed, not
// copied) into that folder, or into a folder of ours in the install folder
// when that lies on another volume; undoing moves it back. One line per
// change, GBK, CR LF after each, fields separated by a tab:
//
//   Corvane房产中介系统 安装日志 1 <install directory>
//   D <folder>                       a folder the installation made
//   N <file> <size> <crc>            a file made where nothing was
//   R <file> <aside> <size> <crc>    a file that was there, moved to aside
//   Y <file> <copy> <size> <crc>     a file that was there, copied to copy
//                                    (another volume than the journal's)
//                                    size and crc (8 hex digits): what the
//                                    installation writes there, or both
//                                    missing when it is not known before
//   P <folder> <DACL>                a folder's descriptor before the installation
//                                    gave it its own (descriptor text)
//   L <folder> <present> <level> <policy> <flags>
//                                    a folder's mandatory label before the
//                                    installation raised it for a while
//   A <folder>                       a folder of set-aside files on the install volume
//   E <folder>                       an empty folder the installation removes
//   V <key> <value> <kind> <data> [<kind> <data>]
//                                    a value below HKLM before it was written,
//                                    then what will be written when known:
//                                    kind "-" none, "S" text (data in hex),
//                                    "W" number (data in decimal)
//   W <key> <value> <kind> <data>    the same value after a program wrote it
//   K <key>                          a key below HKLM the installation made
//   G <file>                         a COM server regsvr32 registered from file
//   T <folder>                       a temporary folder of the run
//   S <text>                         what is never undone (the database server)
//   Z                                the installation succeeded
#pragma once

#include "common/text.h"
#include "install/install_report.h"
#include "platform/files.h"
#include "platform/protected_files.h"

// Opens the journal of an installation into installDir (ending with "\"):
// makes its folder and file and names it in the registry. False, with
// *failure saying why, when it cannot: then nothing may be changed.
bool BeginJournal(const Text& installDir, InstallFailure* failure);

// True while a journal is open in this process.
bool JournalOpen();

// What the installation writes into a file, known before it writes it (an
// archive entry's, a payload's): its size and CRC-32. The undo changes only
// a file that still holds exactly that.
struct FileSum {
  uint64_t size;
  uint32_t crc;
};

// The size and CRC-32 of size bytes at data.
FileSum SumOf(const void* data, uint64_t size);

// Before a file is written at path: what lies there is moved aside (R), or
// that nothing does is noted (N), with what will be written (null: not known
// before, as for a shell link: the undo then takes whatever is there); the
// line is on the disk before it returns. With notedIfMissing, a missing file
// needs no line: JournalNewFile noted it already. False, with the last
// error, when it cannot be noted or moved: then the file must not be
// written. Without an open journal it does nothing and is true.
bool JournalFileWrite(const Text& path, const FileSum* written, bool notedIfMissing);

// Before a batch of files is written where nothing is (an extraction's
// files that are not there yet): notes one (N), kept in memory with the
// batch; JournalFlush writes the batch's lines at once and puts them on the
// disk before the first file is written. True (its write comes then).
bool JournalNewFile(const Text& path, const FileSum& written);

// Writes the batch of noted lines and puts every line so far on the disk;
// false, with the last error, when it cannot.
bool JournalFlush();

// Before a running service (key name) is asked to stop (Q): undoing asks
// it to start again. False, with the last error, when it cannot be noted.
bool JournalServiceStop(const char* service);

// Before a temporary file of the run is written at path (N), with what
// will be written: undoing deletes it while it still holds that.
bool JournalTemporaryFile(const Text& path, const FileSum& written);


// Before the file at path is removed for good: it is moved aside instead, so
// that undoing brings it back. False, with the last error, when it cannot be.
bool JournalFileRemoval(const Text& path);

// Before the folder at path is made (D). False when it cannot be noted.
bool JournalFolderMade(const Text& path);

// Before the folder held (with relabel) at path gets a descriptor of ours:
// the one it has (P), read through held. False when it cannot be read or
// noted: then the descriptor must not be changed.
bool JournalFolderRights(const Text& path, platform::FileHandle held);
// Before a label is raised on the folder at path for a while: the label it
// has (L), so that a run cut off before lowering it again gives it back.
// False when it cannot be noted.
bool JournalLabel(const Text& path, const platform::Label& label);
// Before the empty folder at path is removed (E): undoing makes it again
// when it is gone. False when it cannot be noted: then it must stay.
bool JournalFolderRemoved(const Text& path);

// What the installation is about to write into a registry value: the text,
// or the number when text is null.
struct Intended {
  const char* text;
  uint32_t number;
};

// Before the value of key (below HKLM) is written: its present kind and data
// (V), with what will be written (null: not known before, as for what a
// script writes: then JournalRegistryWritten after it), and the key's
// absence (K). The undo gives a value back only while it is still what the
// installation made it, and of a count another program changed meanwhile
// takes back just our increment. False, with the registry's error, when it
// cannot be read or noted.
bool JournalRegistryValue(const char* key, const char* value, const Intended* intended);

// After a program wrote the value of key (below HKLM) that
// JournalRegistryValue noted without knowing it: what it is now (W). False,
// with the registry's error, when it cannot be read or noted.
bool JournalRegistryWritten(const char* key, const char* value);

// Before regsvr32 registers the COM server in file (G): undoing unregisters it.
bool JournalRegistration(const Text& file);

// A temporary folder of the run (T): undoing removes it with its content.
bool JournalTemporaryFolder(const Text& folder);

// What the installation did that is never undone (S), for the report.
void JournalNote(const Text& text);

// The installation succeeded: marks the journal done (Z), then deletes the
// set-aside files, the journal and its registry value. True when all went;
// what is left is finished by the next start.
bool CommitJournal();

// What an undo left as it was, one line each.
struct UndoReport {
  Text problems;  // changes that could not be undone (a file in use)
  Text kept;      // what is never undone (S lines: the database server)
  Text changed;   // what somebody changed after the installation wrote it:
                  // kept as it is, the file it replaced set beside it
  Text unregistered;  // COM registrations regsvr32 /u did not take back:
                      // told, never tried again at every start
};

// Undoes every change the journal lists, newest first, each as often as it
// is asked (a change already undone, or never made, is passed over), and
// only where the machine still holds what the installation made: files made
// are deleted, files set aside come back, values and keys are as they were,
// registrations are taken back. A file or value somebody changed after the
// installation wrote it is kept (report->changed), a set-aside file then
// beside it as "<name>.安装前"; a count goes down by our increment alone.
// Then the journal goes. False when something could not be undone: the
// journal then stays for the next start, and report->problems names what.
// Closes the journal.
bool RollBackJournal(UndoReport* report);

// What the start of the installer or uninstaller found of an earlier run.
enum class Interrupted {
  kNone,        // no journal: nothing to finish
  kRolledBack,  // an installation was cut off: it has been undone
  kCompleted,   // an installation had succeeded: its clean-up was finished
  kFailed,      // an undo failed: the journal stays; *problems says what
  kUnusable,    // an installation was cut off, but its journal is missing,
                // damaged or not one the installer wrote: nothing was undone,
                // what it set aside is kept; *problems says why and where
};

// At the start of the installer and the uninstaller, before anything else
// changes: finishes what a run that was cut off left, logging each change.
Interrupted FinishInterruptedInstallation(UndoReport* report);

// The install directory (ending with "\") of a run that was cut off and
// waits for its undo, as its journal names it; "" when there is none, or no
// journal the undo would follow. Asked before the undo, so that the
// application is not changed under a user who runs it.
Text PendingInstallDirectory();

// At the start of the installer and the uninstaller, once it holds the
// installer's mutex: when an installation was cut off, opens a log at
// logPath (null: the default place), finishes what it left
// (FinishInterruptedInstallation) and closes the log again. Returns what the
// user should be told, "" when there was nothing to tell; *stop is set when
// the undo failed and nothing else may be done now.
Text FinishInterruptedRun(const char* logPath, bool* stop);

// The sentences for the user after an undo: what became of the machine,
// and of the files somebody changed meanwhile.
Text RollBackSentence(bool complete, const UndoReport& report);
