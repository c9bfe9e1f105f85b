// Benchmark (b), Windows (run under Wine): ExtractArchive of an archive into a
// folder on drive C, against the floor of inflating the same members in
// pieces of 16,384 bytes and writing them with WriteFile in this same
// process (with and without the CRC-32), best of a few runs each; the output
// folder is removed, untimed, before every run. Prints figures and ratios.
// usage: bench_extract_wine ARCHIVE.zip OUTPUT_FOLDER [RUNS]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/bench_members.h"
#include "payload/archive.h"

namespace {

std::string ReadAll(const char* path) {
  std::string data;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  data.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  if (!data.empty() && !ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &got, nullptr)) data.clear();
  CloseHandle(file);
  return data;
}

// Removes a folder and everything in it.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

// The floor: every member inflated and written with WriteFile to the same
// paths ExtractArchive uses (the folders made beforehand, untimed).
bool WriteMembers(const std::vector<BenchMember>& members, const std::string& out, bool crc) {
  bool ok = true;
  for (const BenchMember& m : members) {
    std::string path = out + "\\" + m.name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ok = BenchExpand(m, crc, [&](const unsigned char* piece, uint32_t n) {
           DWORD written = 0;
           return WriteFile(file, piece, n, &written, nullptr) && written == n;
         }) && ok;
    ok = CloseHandle(file) && ok;
  }
  return ok;
}

// Makes the folders of every member below out.
void MakeFolders(const std::vector<BenchMember>& members, const std::string& out) {
  CreateDirectoryA(out.c_str(), nullptr);
  for (const BenchMember& m : members) {
    std::string path = out + "\\" + m.name;
    for (size_t i = out.size() + 1; i < path.size(); ++i) {
      if (path[i] != '/') continue;
      path[i] = '\\';
      CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: bench_extract_wine ARCHIVE.zip OUTPUT_FOLDER [RUNS]\n");
    return 2;
  }
  const char* path = argv[1];
  const std::string out = argv[2];
  const int runs = argc > 3 ? atoi(argv[3]) : 3;
  const std::string zip = ReadAll(path);
  const std::vector<BenchMember> members = BenchMembers(zip);
  uint64_t expanded = 0;
  for (const BenchMember& m : members) expanded += m.size;
  if (members.empty()) {
    fprintf(stderr, "%s: not a readable archive\n", path);
    return 1;
  }

  int result = 0;
  double extract = BenchBestOf(runs, [&] { RemoveTree(out); }, [&] {
    result = ExtractArchive(path, (out + "\\").c_str());
  });
  bool floorOk = true;
  double floorCrc = BenchBestOf(runs, [&] { RemoveTree(out); MakeFolders(members, out); }, [&] {
    floorOk = WriteMembers(members, out, true) && floorOk;
  });
  double floorPlain = BenchBestOf(runs, [&] { RemoveTree(out); MakeFolders(members, out); }, [&] {
    floorOk = WriteMembers(members, out, false) && floorOk;
  });
  RemoveTree(out);
  if (result != 1 || !floorOk) {
    fprintf(stderr, "ExtractArchive gave %d; floor %s\n", result, floorOk ? "fine" : "failed");
    return 1;
  }

  const double mb = expanded / 1e6;
  printf("archive %s: %zu bytes, %zu file members, %.1f MB expanded; best of %d runs\n", path,
         zip.size(), members.size(), mb, runs);
  printf("  ExtractArchive to %-20s  %7.3f s  %7.1f MB/s\n", out.c_str(), extract, mb / extract);
  printf("  floor: inflate + CRC-32 + WriteFile     %7.3f s  %7.1f MB/s\n", floorCrc, mb / floorCrc);
  printf("  floor: inflate + WriteFile              %7.3f s  %7.1f MB/s\n", floorPlain, mb / floorPlain);
  printf("  ratio ExtractArchive / floor with CRC-32  %.3f  (goal <= 1.2)\n", extract / floorCrc);
  printf("  ratio ExtractArchive / floor without      %.3f\n", extract / floorPlain);
  return 0;
}
