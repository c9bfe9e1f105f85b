/*
 * Runs one extraction on a freshly reset fake disk and compares the result with a snapshot taken
 * before it. Every earlier node must still exist, and nodes outside the target must be unchanged.
 * New nodes must lie inside the target or be folders on its path, and each writing call in the
 * fake's log must keep to the same bounds. DecodeEntries turns fuzz bytes into entries for
 * WriteZip: a target byte first, then a kind byte and a zero-ended name for each entry.
 */
#include "tests/fuzz/extract_check.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "payload/archive.h"
#include "platform/fake/fake.h"

// Index 0 serves the raw-archive mode, and the entry_names mode picks one by its first input byte
// modulo 4.
const char* const kFuzzTargets[4] = {"C:\\out\\x\\", "C:\\out\\x", "C:\\out\\\xD5\x5C",
                                     "\\\\server\\share\\x\\"};

namespace {

const char kZip[] = "C:\\in\\a.zip";

// What a test can see of one file or folder.
struct Seen {
  bool directory;
  uint32_t attributes;
  std::string data;
  bool operator==(const Seen& o) const {
    return directory == o.directory && attributes == o.attributes && data == o.data;
  }
};

using Disk = std::map<std::string, Seen, fake::PathLess>;

// Every file and folder of the fake disk.
Disk Observe() {
  Disk disk;
  for (const auto& entry : fake::TheWorld().nodes) {
    disk[entry.first] = Seen{entry.second.directory, entry.second.attributes, entry.second.data};
  }
  return disk;
}

// Aborts with a message unless ok.
void Require(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  fprintf(stderr, "broken: %s: %s\n", what, detail.c_str());
  abort();
}

// True when key is target or lies below it.
bool Inside(const std::string& key, const std::string& target) {
  // The added separator keeps siblings out: with target C:\out\x, the key C:\out\xy is not inside.
  return key == target || key.rfind(target + "\\", 0) == 0;
}

// True when key is one of the levels above target.
bool Above(const std::string& key, const std::string& target) {
  // Example: key C:\out becomes C:\out\, which is a prefix of C:\out\x, so it counts; C:\o becomes
  // C:\o\, which is not.
  std::string level = key.back() == '\\' ? key : key + "\\";
  return target.rfind(level, 0) == 0;
}

}  // namespace

void ExtractAndCheck(const std::string& archive, const char* target) {
  fake::Reset();
  fake::TheWorld().drives['C'].freeBytes = 16u << 20;  // bounds what a bomb can write
  fake::AddDirectory("\\\\server\\share\\");
  fake::AddFile(kZip, archive);
  // keep.txt sits beside a target such as C:\out\x, and evil.txt sits at the drive root, so a
  // write that escapes the target by one or more levels changes or adds a node outside it.
  fake::AddFile("C:\\out\\keep.txt", "keep");
  fake::AddFile("C:\\evil.txt", "outside");
  const Disk before = Observe();
  // Cleared after the setup, so the loop below sees only the extraction's own calls.
  fake::TheWorld().calls.clear();

  int result = ExtractArchive(kZip, target);
  Require(result == -1 || result == 0 || result == 1, "result", std::to_string(result));

  const std::string t = fake::Resolve(target);
  const Disk after = Observe();
  for (const auto& entry : before) {
    auto now = after.find(entry.first);
    // This is checked for every old node, even one inside the target, so the extraction may remove
    // nothing at all.
    Require(now != after.end(), "removed", entry.first);
    if (!Inside(entry.first, t)) Require(now->second == entry.second, "changed outside", entry.first);
  }
  for (const auto& entry : after) {
    if (before.count(entry.first)) continue;
    Require(Inside(entry.first, t) || (entry.second.directory && Above(entry.first, t)),
            "created outside", entry.first);
  }
  for (const std::string& call : fake::TheWorld().calls) {
    size_t space = call.find(' ');
    std::string op = call.substr(0, space);
    if (op != "MakeDirectory" && op != "SetAttributes" && op != "CreateForWrite" && op != "RemoveFile" &&
        op != "CopyFile") {
      continue;
    }
    std::string key = fake::Resolve(call.substr(space + 1));
    Require(Inside(key, t) || (op == "MakeDirectory" && Above(key, t)), "touched outside", call);
  }
  for (const auto& entry : fake::TheWorld().nodes) {
    Require(!entry.second.writer && entry.second.readers == 0, "left open", entry.first);
  }
}

std::vector<ZipEntry> DecodeEntries(const uint8_t* data, size_t size) {
  std::vector<ZipEntry> entries;
  // Starts at 1 because byte 0 chose the target.
  size_t at = 1;
  while (at < size && entries.size() < 64) {
    uint8_t kind = data[at++];
    size_t end = at;
    while (end < size && data[end] != 0) ++end;
    std::string name(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
    if (kind & 4) name += "/";
    std::string content;
    // Example: kind 0x45 is a stored file with "/" appended and two lines; the name ab gives two
    // 16-byte lines "content of ab/\r\n", 32 bytes in all, under the 74-byte cap.
    for (int i = 0; i < (kind >> 5); ++i) content += "content of " + name.substr(0, 20) + "\r\n";
    content.resize(std::min<size_t>(content.size(), (kind >> 5) * 37u));
    ZipEntry entry = ZipFile(name, content, (kind & 3) == 1 ? 0 : 8);
    if ((kind & 3) == 2) entry = ZipDirectory(name);
    if ((kind & 3) == 3) {
      entry = ZipDirectory(name);
      entry.attributes = 040755u << 16;
    }
    if (kind & 8) entry.crcXor = 0x10;
    if (kind & 16) entry.method = 12;
    entries.push_back(entry);
  }
  return entries;
}

