// Writes a benchmark archive, deterministic, deflated at level 6, in one of
// two shapes. The members mix the kinds of content the application archive
// holds: program-like bytes that hardly compress, text, fixed-width records,
// and noise (pictures), some of it stored.
//   bench_make_archive OUT.zip SIZE_MB   about SIZE_MB megabytes expanded in
//                                        members of 8 MiB
//   bench_make_archive OUT.zip many      many small files: 2,400 files in 60
//                                        folders, 196,000,000 bytes expanded,
//                                        a few large ones among them
// usage: bench_make_archive OUT.zip SIZE_MB|many
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/unit/payload_zip_writer.h"

namespace {

uint32_t state = 12345;

uint32_t Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Machine code stands in as noise with short repeats and zero runs.
std::string ProgramLike(size_t size) {
  std::string out;
  while (out.size() < size) {
    uint32_t r = Next();
    if (r % 16 == 0) {
      out.append(r % 64, '\0');
    } else if (r % 16 == 1 && out.size() > 64) {
      out += out.substr(out.size() - 1 - (r >> 8) % 64, 4 + (r >> 16) % 12);
    } else {
      out += static_cast<char>(r >> 24);
    }
  }
  out.resize(size);
  return out;
}

std::string Text(size_t size) {
  static const char* const kWords[] = {"房产", "中介", "客户", "合同", "the", "house", "price", "rent",
                                       "area", "floor", "owner", "agent", "2011", "phone", "street"};
  std::string out;
  while (out.size() < size) {
    uint32_t r = Next();
    out += kWords[r % 15];
    out += (r >> 8) % 11 == 0 ? "\r\n" : " ";
    if ((r >> 12) % 7 == 0) out += std::to_string((r >> 16) % 100000);
  }
  out.resize(size);
  return out;
}

std::string Records(size_t size) {
  std::string out;
  for (uint32_t id = 0; out.size() < size; ++id) {
    char record[64];
    uint32_t r = Next();
    snprintf(record, sizeof(record), "%08u|%-16s|%10u|%6.2f|", id, (r & 1) ? "出租" : "出售", r % 5000000,
             (r >> 8) % 30000 / 100.0);
    out += record;
  }
  out.resize(size);
  return out;
}

std::string Noise(size_t size) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(Next() >> 24);
  return out;
}

// One member of the given kind (0 program, 1 text, 2 records, 3 noise).
std::string Content(int kind, size_t size) {
  switch (kind) {
    case 0: return ProgramLike(size);
    case 1: return Text(size);
    case 2: return Records(size);
    default: return Noise(size);
  }
}

// The large-members shape: about total bytes in members of 8 MiB.
std::vector<ZipEntry> LargeMembers(size_t total) {
  const size_t member = 8u << 20;
  std::vector<ZipEntry> entries = {ZipDirectory("bench/")};
  for (size_t done = 0, i = 0; done < total; done += member, ++i) {
    static const char* const kExtensions[] = {".exe", ".txt", ".fdb", ".jpg"};
    std::string name = "bench/member" + std::to_string(i) + kExtensions[i % 4];
    entries.push_back(ZipFile(name, Content(static_cast<int>(i % 4), member), i % 8 == 3 ? 0 : 8));
  }
  return entries;
}

// The many-small-files shape of an application folder: kFiles files in
// kFolders folders (a top folder, kFolders - 1 below it in two levels), each
// folder's entry before its files. The small files are 100 bytes to 256 KB,
// evenly spread over the logarithm of the size (about 33 KB on average);
// kLarge of them (a program, a database, a help file, a stored video and a
// library) take what is left of kTotal, about 115 MB. One in eight small
// files is noise and stored, as pictures often are.
std::vector<ZipEntry> ManySmallFiles() {
  const int kFiles = 2400;
  const int kFolders = 60;
  const size_t kTotal = 196000000;
  const int kLarge = 5;
  static const char* const kLargeNames[kLarge] = {"Corvane房产中介系统.exe", "数据/房产.fdb", "帮助/帮助.chm",
                                                  "帮助/演示.avi", "lib/报表.dll"};
  static const int kLargeKinds[kLarge] = {0, 2, 1, 3, 0};
  static const double kLargeShares[kLarge] = {0.25, 0.30, 0.15, 0.20, 0.10};
  static const char* const kExtensions[] = {".dll", ".txt", ".dat", ".jpg"};

  std::vector<std::string> folders = {"Corvane房产中介系统/"};
  for (int i = 1; i < kFolders; ++i) {
    // Ten folders below the top, the rest below those.
    const std::string& parent = i <= 10 ? folders[0] : folders[1 + (i - 11) % 10];
    folders.push_back(parent + (i % 3 ? "模块" : "module") + std::to_string(i) + "/");
  }
  std::vector<size_t> sizes;
  size_t small = 0;
  for (int i = 0; i < kFiles - kLarge; ++i) {
    double fraction = (Next() >> 8) / static_cast<double>(1u << 24);
    sizes.push_back(static_cast<size_t>(100.0 * pow(2560.0, fraction)));
    small += sizes.back();
  }
  const size_t large = kTotal - small;

  std::vector<ZipEntry> entries;
  size_t next = 0;  // the next small file
  for (int f = 0; f < kFolders; ++f) {
    entries.push_back(ZipDirectory(folders[f]));
    size_t end = (sizes.size() * (f + 1)) / kFolders;
    for (; next < end; ++next) {
      int kind = static_cast<int>(Next() % 8);
      kind = kind < 3 ? kind : kind < 7 ? 1 + kind % 2 : 3;  // text and records most, noise 1 in 8
      std::string name = folders[f] + "f" + std::to_string(next) + kExtensions[kind];
      entries.push_back(ZipFile(name, Content(kind, sizes[next]), kind == 3 ? 0 : 8));
    }
  }
  size_t given = 0;
  for (int i = 0; i < kLarge; ++i) {
    size_t size = i + 1 < kLarge ? static_cast<size_t>(large * kLargeShares[i]) : large - given;
    given += size;
    std::string name = folders[0] + kLargeNames[i];
    std::string folder = name.substr(0, name.rfind('/') + 1);
    if (folder != folders[0] && entries.back().name.rfind(folder, 0) != 0) {
      entries.push_back(ZipDirectory(folder));
    }
    entries.push_back(ZipFile(name, Content(kLargeKinds[i], size), kLargeKinds[i] == 3 ? 0 : 8));
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_make_archive OUT.zip SIZE_MB|many\n");
    return 2;
  }
  const bool many = strcmp(argv[2], "many") == 0;
  if (!many && atol(argv[2]) <= 0) {
    fprintf(stderr, "bench_make_archive: size must be a number of megabytes or \"many\": %s\n", argv[2]);
    return 2;
  }
  std::vector<ZipEntry> entries = many ? ManySmallFiles() : LargeMembers(static_cast<size_t>(atol(argv[2])) << 20);
  size_t files = 0, total = 0;
  for (const ZipEntry& e : entries) {
    if (e.attributes & 0x10) continue;
    ++files;
    total += e.data.size();
  }
  std::string archive = WriteZip(entries);
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(archive.data(), 1, archive.size(), out) != archive.size() || fclose(out) != 0) {
    fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  printf("%s: %zu files, %zu folders, %zu bytes expanded, %zu bytes archived\n", argv[1], files,
         entries.size() - files, total, archive.size());
  return 0;
}
