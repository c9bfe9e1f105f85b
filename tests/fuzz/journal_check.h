// What every run of the journal and record fuzz targets checks, and the
// machine the journal's undo runs on. Compiled without coverage feedback.
#pragma once

#include <string>
#include <vector>

// The machine a cut-off upgrade left, as the journal seeds describe it: the
// journal's folder (administrators' alone, named in the registry), two
// set-aside originals in it, the new version's files in the install place, a
// shared driver and its count, and a user's files, one of them reached only
// through a junction inside the install place.
namespace journal_machine {
extern const char kJournalFolder[];  // C:\windows\Temp\CorvaneJournal-<32 digits>
extern const char kInstallDir[];     // ending with "\"
extern const char kProgram[];        // below kInstallDir, the new version's
extern const char kConfig[];
extern const char kData[];           // the agency's data, written by nobody else since
extern const char kNewFile[];       // in a folder the installation made
extern const char kDriver[];         // in the system folder, counted once
extern const char kDriverKey[];      // below HKLM
extern const char kLinkedVictim[];   // a user's file, named through the junction
extern const char kUserFile[];       // a user's file in a folder users may change
extern const char kHeader[];         // the journal's first line, without its line end

// The data of the file at path as the machine holds it before the undo
// (one of the constants above, or the set-aside originals "<folder>\1" and
// "<folder>\2"); "" for others.
std::string DataOf(const std::string& path);
}  // namespace journal_machine

// Sets up the machine with journal as the journal's bytes, runs the next
// start's undo (PendingInstallDirectory, then FinishInterruptedInstallation,
// twice) and aborts unless: nothing crashed or stayed open; the undo wrote no
// bytes that were not on the disk before (it only deletes, moves and copies
// back); the user's files are as they were, wherever a line points; a journal
// the undo called unusable changed nothing on the disk; and a second start
// after one that did not fail finds nothing left to do and changes nothing.
void UndoAndCheck(const std::string& journal);

// Reads record with ReadRecordText and aborts unless every line it accepted
// reads back the same from RecordLineText's text, and every File line is
// found again by FindRecordedFile under its name in other letter cases.
void ReadRecordAndCheck(const std::string& record);

// The seed corpora (make_fuzz_seeds).
std::vector<std::string> JournalSeeds();
std::vector<std::string> RecordSeeds();
