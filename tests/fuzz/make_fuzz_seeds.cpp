// Writes the seed corpora of the fuzz targets.
// usage: make_fuzz_seeds extract_archive|entry_names|journal|record DIRECTORY
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/fuzz/journal_check.h"
#include "tests/unit/payload_zip_writer.h"

namespace {

// GBK bytes (this file is compiled without a GBK execution character set).
const std::string kTop = "Corvane\xB7\xBF\xB2\xFA\xD6\xD0\xBD\xE9\xCF\xB5\xCD\xB3/";  // Corvane房产中介系统/
// The second byte of this GBK character is 0x5C, the byte of a backslash, so a byte-by-byte search
// for '\\' finds one inside the character.
const std::string k5C = "\xD5\x5C";                                                     // 誠

// Opens in binary mode so CR LF and zero bytes go out unchanged; ok is taken before fclose so an
// opened file is always closed, and a short write or a failed close both give false.
bool WriteFile(const std::string& path, const std::string& data) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = fwrite(data.data(), 1, data.size(), file) == data.size();
  return fclose(file) == 0 && ok;
}

std::vector<std::string> ArchiveSeeds() {
  ZipEntry unixDirectory = ZipDirectory("unix");
  // The high 16 bits of a zip entry's external attributes hold a Unix mode; octal 040755 is the
  // directory type with permissions 0755.
  unixDirectory.attributes = 040755u << 16;
  ZipEntry badCrc = ZipFile("crc.txt", "checked");
  badCrc.crcXor = 1;
  ZipEntry encrypted = ZipFile("secret.txt", "secret");
  // Bit 0 of the general-purpose flags marks an entry as encrypted.
  encrypted.flags = 1;
  ZipEntry disagreeing = ZipFile("local.txt", "local");
  disagreeing.localMethod = 0;
  std::string text;
  // Sixty numbered lines of 23 or 24 bytes each, 1430 bytes in all.
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of the read-me\r\n";
  return {
      WriteZip({ZipDirectory(kTop), ZipDirectory(kTop + "data/"), ZipFile(kTop + "app.exe", "MZ" + text),
                ZipFile(kTop + "readme.txt", text), ZipFile(kTop + "version.dat", "\x01\x02", 0)}),
      WriteZip({ZipDirectory("a/"), ZipDirectory("a/b/"), unixDirectory, ZipFile("slash/", "")}),
      WriteZip({ZipFile(k5C + "/" + k5C + ".txt", "gbk"), ZipFile("x/y/z.txt", "deep")}),
      WriteZip({ZipFile("ok.txt", "1"), ZipFile("../evil.txt", "evil")}),
      WriteZip({ZipFile("C:\\evil.txt", "evil"), ZipFile("/evil.txt", "evil")}),
      WriteZip({ZipFile(k5C + "../evil.txt", "evil"), ZipFile("CON", "dev")}),
      WriteZip({badCrc, encrypted, disagreeing}),
      WriteZip({ZipFile("stored.bin", text, 0), ZipFile("deflated.bin", text)}),
  };
}

// Entry descriptions for the entry_names target (see DecodeEntries there).
std::vector<std::string> NameSeeds() {
  // Each entry is one kind byte, then the name, then a zero byte that ends it.
  auto entry = [](int kind, const std::string& name) { return std::string(1, static_cast<char>(kind)) + name + '\0'; };
  return {
      std::string("\0", 1) + entry(2, kTop) + entry(0x20, kTop + "app.exe") + entry(0x41, kTop + "v.dat"),
      std::string("\1", 1) + entry(0x20, "a.txt") + entry(0x20, "../b.txt") + entry(0x20, "c.txt"),
      std::string("\2", 1) + entry(6, k5C) + entry(0x20, k5C + "/" + k5C + ".txt"),
      std::string("\3", 1) + entry(3, "unix") + entry(0x20, "sub/dir/f.txt") + entry(0x28, "crc.txt"),
      std::string("\0", 1) + entry(0x20, "a\\..\\..\\x") + entry(0x20, "C:x") + entry(0x20, " ../x"),
      std::string("\1", 1) + entry(0x20, "nul.txt") + entry(0x30, "m.bin") + entry(0x20, "..."),
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_fuzz_seeds extract_archive|entry_names|journal|record DIRECTORY\n");
    return 2;
  }
  // Any first argument other than the three named, "extract_archive" or a misspelling alike, gets
  // the archive seeds.
  std::vector<std::string> seeds = strcmp(argv[1], "entry_names") == 0 ? NameSeeds()
                                    : strcmp(argv[1], "journal") == 0 ? JournalSeeds()
                                    : strcmp(argv[1], "record") == 0  ? RecordSeeds()
                                                                      : ArchiveSeeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    // Seeds are named seed-0, seed-1 and so on in a folder that must already exist; fopen with
    // "wb" replaces an earlier seed of the same name.
    std::string path = std::string(argv[2]) + "/seed-" + std::to_string(i);
    if (!WriteFile(path, seeds[i])) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      // Stops at the first file it cannot write, so the seeds written before it stay on the disk.
      return 1;
    }
  }
  return 0;
}
