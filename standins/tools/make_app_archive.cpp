// make_app_archive OUT.zip APP.exe
//
// Writes the stand-in application archive: ten members below the folder
// "Corvane房产中介系统/", the program APP.exe among them. The archive is laid
// out like the application archive the installer expects: GBK member names
// without the UTF-8 flag, "version made by" MS-DOS 2.0, external attributes
// 0x10 for directories and 0x20 for files, no extra fields, no data
// descriptors, no ZIP64 records, no comment. Every member carries the same
// fixed time stamp, so the same APP.exe always gives the same archive bytes.
//
// Exit codes: 0 written; 1 APP.exe unreadable or the archive could not be
// written (no partial archive is left behind); 2 wrong arguments.

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive_content.h"

namespace {

// 2011-09-01 08:00:00 as an MS-DOS date (high word) and time (low word).
const uLong kDosDateTime = (static_cast<uLong>(((2011 - 1980) << 9) | (9 << 5) | 1) << 16) |
                           static_cast<uLong>(8 << 11);
const uLong kMadeByDos20 = 20;  // host system 0 (MS-DOS), version 2.0
const uLong kAttributeDirectory = 0x10;
const uLong kAttributeArchive = 0x20;

// Reads the whole file at `path` into `bytes`; false when it cannot be read
// or is empty (an empty program is a broken build, not an input).
bool ReadWholeFile(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok && !bytes.empty();
}

// Adds one member to the open archive; false on any minizip error.
bool AddEntry(zipFile zip, const ArchiveEntry& entry) {
  zip_fileinfo info = {};
  info.dosDate = kDosDateTime;
  info.external_fa = entry.directory ? kAttributeDirectory : kAttributeArchive;
  int method = entry.stored ? 0 : Z_DEFLATED;
  int level = entry.stored ? 0 : Z_BEST_COMPRESSION;
  if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                              nullptr, method, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByDos20, 0,
                              0) != ZIP_OK) {
    return false;
  }
  bool ok = entry.data.empty() ||
            zipWriteInFileInZip(zip, entry.data.data(),
                                static_cast<unsigned>(entry.data.size())) == ZIP_OK;
  return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

// Writes all `entries` to a new archive at `path`; false on any error.
bool WriteArchive(const char* path, const std::vector<ArchiveEntry>& entries) {
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const ArchiveEntry& entry : entries) {
    if (!AddEntry(zip, entry)) {
      ok = false;
      break;
    }
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

// Reads APP.exe, writes OUT.zip; removes OUT.zip again when writing failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_app_archive OUT.zip APP.exe\n");
    return 2;
  }
  std::string app;
  if (!ReadWholeFile(argv[2], app)) {
    std::fprintf(stderr, "make_app_archive: cannot read %s\n", argv[2]);
    return 1;
  }
  if (!WriteArchive(argv[1], AppArchiveEntries(app))) {
    std::remove(argv[1]);
    std::fprintf(stderr, "make_app_archive: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
