/*
 * Holds two fuzz checks over the install journal code on the fake disk. UndoAndCheck builds the
 * machine an interrupted upgrade leaves, with the fuzzed journal registered, and runs the
 * pending-directory step and the undo. It then requires closed handles, no invented bytes, an
 * untouched user file and junction target, and a second start that finds nothing more; an unusable
 * journal must leave the disk as it was. ReadRecordAndCheck renders the lines a fuzzed record
 * yields back into text, rereads that text and requires the same lines, with each file line found
 * under its name in the other letter case.
 */
#include "tests/fuzz/journal_check.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>

#include "install/install_journal.h"
#include "install/installed_files.h"
#include "platform/fake/fake.h"

namespace {

using namespace journal_machine;

void Require(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  fprintf(stderr, "broken: %s: %s\n", what, detail.c_str());
  abort();
}

// The files of the fake disk with their bytes, and its folders ("/" as data).
std::map<std::string, std::string, fake::PathLess> Observe() {
  std::map<std::string, std::string, fake::PathLess> disk;
  for (const auto& entry : fake::TheWorld().nodes) {
    // Folders map to "/", so they enter the contents set too; attributes are not compared.
    disk[entry.first] = entry.second.directory ? "/" : entry.second.data;
  }
  return disk;
}

// Each of our files gets the bytes DataOf gives for its path, which later checks compare against.
void AddOurFile(const std::string& path) { fake::AddFile(path, DataOf(path)); }

// The machine a cut-off upgrade left, with journal as its journal.
void MakeMachine(const std::string& journal) {
  fake::Reset();
  fake::World& world = fake::TheWorld();
  const std::string folder = kJournalFolder;
  fake::AddDirectory(folder);
  fake::AddFile(folder + "\\journal.txt", journal);
  AddOurFile(folder + "\\1");
  AddOurFile(folder + "\\2");
  for (const char* path : {kProgram, kConfig, kData, kNewFile, kDriver}) AddOurFile(path);
  fake::AddDirectory("C:\\windows\\Temp\\CorvaneSetup-ffeeddccbbaa99887766554433221100");
  // What the installer made below Windows' Temp, which users may add to,
  // is administrators' alone.
  for (auto& entry : world.nodes) {
    // A prefix test with rfind at 0, covering every node whose path starts with
    // C:\windows\Temp\Corvane, including the folder added above.
    if (entry.first.rfind("C:\\windows\\Temp\\Corvane", 0) == 0) entry.second.othersMayWrite = false;
  }
  // Folders of the user's, which others may change, and a junction to one
  // of them inside the install place.
  AddOurFile(kUserFile);
  fake::AddFile("C:\\Users\\Public\\Victim\\victim.txt", DataOf(kLinkedVictim));
  for (const char* open : {"C:\\Users\\Public\\Documents", "C:\\Users\\Public\\Victim",
                           "C:\\Users\\Public\\Documents\\contract.doc", "C:\\Users\\Public\\Victim\\victim.txt"}) {
    fake::Find(open)->othersMayWrite = true;
  }
  fake::AddDirectory(std::string(kInstallDir) + "link");
  fake::Node* link = fake::Find(std::string(kInstallDir) + "link");
  link->attributes |= 0x400;
  // The link folder inside the install place leads to the Victim folder, whose file's bytes are
  // checked after the undo.
  link->linkTarget = "C:\\Users\\Public\\Victim";
  world.registry["SOFTWARE\\CorvaneSetup\\Journal"] = folder + "\\journal.txt";
  world.registryKeys.insert("SOFTWARE\\CorvaneSetup");
  world.registryKeys.insert(kDriverKey);
  world.registry[std::string(kDriverKey) + "\\Driver"] = kDriver;
  const std::string counts = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  world.registryKeys.insert(counts);
  // The driver's shared-use count starts at 1, keyed by its full path.
  world.registryNumbers[counts + "\\" + kDriver] = 1;
}

bool NothingOpen() {
  for (const auto& entry : fake::TheWorld().nodes) {
    if (entry.second.writer || entry.second.readers != 0 || entry.second.holds != 0) return false;
  }
  return true;
}

// Used only in failure text; any value outside the five listed reads "?".
const char* Name(Interrupted result) {
  switch (result) {
    case Interrupted::kNone: return "none";
    case Interrupted::kRolledBack: return "rolled back";
    case Interrupted::kCompleted: return "completed";
    case Interrupted::kFailed: return "failed";
    case Interrupted::kUnusable: return "unusable";
  }
  return "?";
}

}  // namespace

void UndoAndCheck(const std::string& journal) {
  MakeMachine(journal);
  const auto before = Observe();
  std::set<std::string> contents;
  // Every byte string on the disk, with "/" for folders, so the undo may restore or move data but
  // never produce new data.
  for (const auto& entry : before) contents.insert(entry.second);

  PendingInstallDirectory();
  Require(NothingOpen(), "left open by", "PendingInstallDirectory");
  UndoReport report;
  Interrupted first = FinishInterruptedInstallation(&report);
  Require(NothingOpen(), "left open by the undo", Name(first));
  const auto after = Observe();
  for (const auto& entry : after) {
    Require(contents.count(entry.second) != 0, "bytes the undo made up", entry.first);
  }
  Require(after.count(kUserFile) && after.at(kUserFile) == DataOf(kUserFile), "the user's file", kUserFile);
  const char victim[] = "C:\\Users\\Public\\Victim\\victim.txt";
  Require(after.count(victim) && after.at(victim) == DataOf(kLinkedVictim), "the file behind the junction",
          victim);
  // An unusable journal must leave every path, folder flag and byte exactly as it found them.
  if (first == Interrupted::kUnusable) Require(after == before, "an unusable journal changed the disk", "");

  // The next start after that.
  Interrupted second = FinishInterruptedInstallation(&report);
  Require(NothingOpen(), "left open by the second undo", Name(second));
  // After kFailed a retry may still act, so only the other outcomes must leave nothing to do and
  // the disk unchanged.
  if (first != Interrupted::kFailed) {
    Require(second == Interrupted::kNone, "a second start found work after", Name(first));
    Require(Observe() == after, "a second start changed the disk after", Name(first));
  }
}

namespace {

struct Lines {
  std::vector<RecordLine> lines;
};

void Collect(const RecordLine& line, void* context) { static_cast<Lines*>(context)->lines.push_back(line); }

bool Same(const RecordLine& a, const RecordLine& b) {
  // Paths compare byte for byte here, unlike the case-flipped lookup below.
  return a.kind == b.kind && strcmp(a.path.c_str(), b.path.c_str()) == 0 && a.size == b.size && a.crc == b.crc &&
         a.preexisting == b.preexisting && a.writeCount == b.writeCount && a.count == b.count &&
         a.deleteValue == b.deleteValue && a.removeItem == b.removeItem;
}

// path with its ASCII letters' case turned over (lead and trail bytes of a
// double-byte character stay as they are).
std::string OtherCase(const char* path) {
  std::string out;
  for (const char* p = path; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // A byte of 0x80 or above with a byte after it is copied together with that byte, so a trail
    // byte is never flipped; example: C:\Dir\a.txt becomes c:\dIR\A.TXT.
    if (c >= 0x80 && p[1]) {
      out += *p;
      out += *++p;
      continue;
    }
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return out;
}

}  // namespace

void ReadRecordAndCheck(const std::string& record) {
  Lines read;
  // Its return value is not checked; whatever lines the callback collected are rendered after
  // kRecordHeader below.
  ReadRecordText(record.c_str(), Collect, &read);
  Text text = kRecordHeader;
  for (const RecordLine& line : read.lines) text += RecordLineText(line);
  Lines again;
  Require(ReadRecordText(text.c_str(), Collect, &again), "its own text is no record", text.c_str());
  Require(again.lines.size() == read.lines.size(), "lines lost on the way back", text.c_str());
  for (size_t i = 0; i < read.lines.size(); ++i) {
    Require(Same(read.lines[i], again.lines[i]), "a line read back differently",
            RecordLineText(read.lines[i]).c_str());
    if (read.lines[i].kind != RecordKind::File) continue;
    RecordLine found;
    std::string name = OtherCase(read.lines[i].path.c_str());
    // The search starts past the header, and the line found must be a file line whose path has the
    // searched name's length.
    Require(FindRecordedFile(text.c_str() + strlen(kRecordHeader), name.c_str(), &found) &&
                found.kind == RecordKind::File && strlen(found.path.c_str()) == strlen(name.c_str()),
            "a file line not found under its name", name);
  }
}
