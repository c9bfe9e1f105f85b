// Writes the benchmark archive: about SIZE_MB megabytes expanded in members of
// 8 MiB, deflated at level 6, deterministic. The members mix the kinds of
// content the application archive holds: program-like bytes that hardly
// compress, text, fixed-width records, and a stored block of noise.
// usage: bench_make_archive OUT.zip SIZE_MB
#include <stdio.h>
#include <stdlib.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_make_archive OUT.zip SIZE_MB\n");
    return 2;
  }
  const size_t total = static_cast<size_t>(atol(argv[2])) << 20;
  const size_t member = 8u << 20;
  std::vector<ZipEntry> entries = {ZipDirectory("bench/")};
  for (size_t done = 0, i = 0; done < total; done += member, ++i) {
    std::string name = "bench/member" + std::to_string(i);
    switch (i % 4) {
      case 0: entries.push_back(ZipFile(name + ".exe", ProgramLike(member))); break;
      case 1: entries.push_back(ZipFile(name + ".txt", Text(member))); break;
      case 2: entries.push_back(ZipFile(name + ".fdb", Records(member))); break;
      default: entries.push_back(ZipFile(name + ".jpg", Noise(member), i % 8 == 3 ? 0 : 8)); break;
    }
  }
  std::string archive = WriteZip(entries);
  FILE* out = fopen(argv[1], "wb");
  if (!out || fwrite(archive.data(), 1, archive.size(), out) != archive.size() || fclose(out) != 0) {
    fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  printf("%s: %zu members, %zu bytes expanded, %zu bytes archived\n", argv[1], entries.size() - 1,
         total, archive.size());
  return 0;
}
