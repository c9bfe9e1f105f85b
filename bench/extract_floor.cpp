// The floor of an extraction under Wine: a minimal program that reads the
// whole archive with one ReadFile, walks its central directory, makes each
// folder entry with CreateDirectoryA, and for each file entry creates the file
// with CreateFileA, inflates the member in pieces of 16,384 bytes, checks its
// CRC-32 and writes every piece with WriteFile. No name checks, no attribute
// calls, no streaming of the archive. Prints the seconds it took (from opening
// the archive to closing the last file) and the count of files written.
// usage: bench_extract_floor ARCHIVE.zip FRESH_FOLDER
#include <windows.h>

#include <stdio.h>

#include <string>

#include "bench/bench_members.h"

namespace {

// The whole file at path; empty when it cannot be read.
std::string ReadAll(const char* path) {
  std::string data;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return data;
  data.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  if (!data.empty() && (!ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &got, nullptr) ||
                        got != data.size())) {
    data.clear();
  }
  CloseHandle(file);
  return data;
}

// Writes one file entry to path; false on any failure or a damaged member.
bool WriteMember(const BenchMember& m, const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = BenchExpand(m, true, [&](const unsigned char* piece, uint32_t n) {
    DWORD written = 0;
    return WriteFile(file, piece, n, &written, nullptr) && written == n;
  });
  return CloseHandle(file) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bench_extract_floor ARCHIVE.zip FRESH_FOLDER\n");
    return 2;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const std::string zip = ReadAll(argv[1]);
  const std::vector<BenchMember> entries = BenchEntries(zip);
  if (entries.empty()) {
    fprintf(stderr, "bench_extract_floor: %s is not a readable archive\n", argv[1]);
    return 1;
  }
  const std::string out = argv[2];
  if (!CreateDirectoryA(out.c_str(), nullptr)) {
    fprintf(stderr, "bench_extract_floor: cannot create %s (it must not exist yet)\n", out.c_str());
    return 1;
  }
  int files = 0;
  for (const BenchMember& m : entries) {
    std::string path = out + "\\" + m.name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    bool ok = m.directory ? CreateDirectoryA(path.c_str(), nullptr) != 0 : WriteMember(m, path);
    if (!ok) {
      fprintf(stderr, "bench_extract_floor: failed at %s\n", path.c_str());
      return 1;
    }
    files += !m.directory;
  }
  QueryPerformanceCounter(&end);
  printf("%.4f %d\n", static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart, files);
  return 0;
}
