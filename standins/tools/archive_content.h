// Members of the stand-in application archive (zwj.zip).
#pragma once

#include <string>
#include <vector>

// One member of the archive. Texts in this file are GBK bytes: the tool is
// compiled with -fexec-charset=GBK.
struct ArchiveEntry {
  std::string name;  // "/" between levels; a directory's name ends with "/"
  std::string data;  // the member's bytes; empty for a directory
  bool directory;    // directory entry (MS-DOS attribute 0x10) or file (0x20)
  bool stored;       // kept as it is (method 0) instead of deflated (method 8)
};

// The ten members of the application archive, in archive order, with the
// program bytes `app` as the application's executable.
std::vector<ArchiveEntry> AppArchiveEntries(const std::string& app);

// A small baseline JPEG picture (96 x 72 pixels, a house in blocks of colour).
std::string MosaicJpeg();
