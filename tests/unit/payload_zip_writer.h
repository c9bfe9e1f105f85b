// Writes small ZIP archives byte by byte for the archive tests, the fuzz seeds
// and the benchmarks: any entry name, attribute or method, and the damage a
// test needs (a wrong CRC, a disagreeing local header, a wrong size).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct ZipEntry {
  std::string name;         // bytes as stored, "/" between levels
  std::string data;         // the member's content (empty for a directory)
  int method = 8;           // 0 stored, 8 deflated; any other value is recorded with the data stored
  uint32_t attributes = 0x20;  // external file attributes (0x10: MS-DOS directory)
  uint16_t flags = 0;       // general purpose flags (bit 0: encrypted)
  uint32_t crcXor = 0;      // flips bits of the recorded CRC-32
  int64_t sizeDelta = 0;    // added to the recorded uncompressed size
  int localMethod = -1;     // method in the local header when not -1
};

// A file entry, deflated unless method says otherwise.
ZipEntry ZipFile(const std::string& name, const std::string& data, int method = 8);

// A directory entry with the MS-DOS directory attribute.
ZipEntry ZipDirectory(const std::string& name);

// The archive: local headers and data in order, the central directory, the
// end record. Made on MS-DOS, version 2.0, no extra fields, no comment.
std::string WriteZip(const std::vector<ZipEntry>& entries);

// Raw deflate (no zlib header) of data at the given level.
std::string RawDeflate(const std::string& data, int level = 6);
