// Benchmark (a), host: ExtractArchive of a large archive into the fake's
// in-memory disk, against `unzip -p ARCHIVE > /dev/null` and against the floor
// of raw-inflating the same members (with and without the CRC-32, and with
// the same pieces written to the in-memory disk, whose appends cost memory
// copies and page faults of their own), best of a few runs each. Prints
// figures and ratios; judges nothing.
// usage: bench_extract_host ARCHIVE.zip [RUNS]
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_members.h"
#include "payload/archive.h"
#include "platform/fake/fake.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_extract_host ARCHIVE.zip [RUNS]\n");
    return 2;
  }
  const char* path = argv[1];
  const int runs = argc > 2 ? atoi(argv[2]) : 3;
  std::ifstream in(path, std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<BenchMember> members = BenchMembers(zip);
  uint64_t expanded = 0;
  for (const BenchMember& m : members) expanded += m.size;
  if (members.empty()) {
    fprintf(stderr, "%s: not a readable archive\n", path);
    return 1;
  }

  int result = 0;
  double extract = BenchBestOf(
      runs,
      [&] {
        // The first lambda readies each run: the fake is reset and the archive added again, so
        // every extraction starts from the same in-memory disk and only the last run's output is
        // left to be counted below.
        fake::Reset();
        fake::AddFile("C:\\bench\\big.zip", zip);
      },
      [&] { result = ExtractArchive("C:\\bench\\big.zip", "C:\\bench\\out\\"); });
  uint64_t written = 0;
  // Only nodes whose key starts with the output folder count, since rfind at position 0 is a
  // prefix test; for three 8 MiB members, written must reach 25,165,824 bytes to match expanded.
  for (const auto& entry : fake::TheWorld().nodes) {
    if (entry.first.rfind("C:\\bench\\out\\", 0) == 0) written += entry.second.data.size();
  }
  // ExtractArchive reports success as 1; a wrong size is treated as a failure too.
  if (result != 1 || written != expanded) {
    fprintf(stderr, "ExtractArchive gave %d and wrote %llu of %llu bytes\n", result,
            static_cast<unsigned long long>(written), static_cast<unsigned long long>(expanded));
    return 1;
  }

  std::string command = std::string("unzip -p '") + path + "' > /dev/null";
  int unzipStatus = 0;
  // The exit status is kept only to mark the printed line; the time is shown either way.
  double unzip = BenchBestOf(runs, [] {}, [&] { unzipStatus = system(command.c_str()); });

  bool intact = true;
  // discard accepts every piece, so the first two floors time inflating, with or without the
  // CRC-32, and nothing else.
  auto discard = [](const unsigned char*, uint32_t) { return true; };
  double floorCrc = BenchBestOf(runs, [] {}, [&] {
    // The call comes before "&& intact", so every member is still expanded after one is found
    // damaged, and intact stays false from then on.
    for (const BenchMember& m : members) intact = BenchExpand(m, true, discard) && intact;
  });
  double floorPlain = BenchBestOf(runs, [] {}, [&] {
    for (const BenchMember& m : members) intact = BenchExpand(m, false, discard) && intact;
  });

  double floorDisk = BenchBestOf(
      runs,
      [] {
        fake::Reset();
        // These floor files are named by member index in one flat folder, so no subfolders are
        // made.
        fake::AddDirectory("C:\\bench\\floor");
      },
      [&] {
        for (size_t i = 0; i < members.size(); ++i) {
          std::string target = "C:\\bench\\floor\\" + std::to_string(i);
          platform::FileHandle file = platform::CreateForWrite(target.c_str());
          intact = BenchExpand(members[i], true,
                               [&](const unsigned char* piece, uint32_t n) {
                                 uint32_t written = 0;
                                 // A piece counts only when the write succeeds and reports all n
                                 // bytes.
                                 return platform::WriteToFile(file, piece, n, &written) && written == n;
                               }) &&
                   intact;
          platform::CloseFile(file);
        }
      });

  // Decimal megabytes: 25,165,824 bytes print as 25.2 MB.
  const double mb = expanded / 1e6;
  printf("archive %s: %zu bytes, %zu file members, %.1f MB expanded; best of %d runs\n", path,
         zip.size(), members.size(), mb, runs);
  printf("  ExtractArchive to the in-memory disk  %7.3f s  %7.1f MB/s\n", extract, mb / extract);
  printf("  unzip -p ARCHIVE > /dev/null           %7.3f s  %7.1f MB/s%s\n", unzip, mb / unzip,
         unzipStatus ? "  (unzip failed)" : "");
  printf("  floor: raw inflate + CRC-32            %7.3f s  %7.1f MB/s%s\n", floorCrc, mb / floorCrc,
         intact ? "" : "  (damaged member)");
  printf("  floor: raw inflate alone               %7.3f s  %7.1f MB/s\n", floorPlain, mb / floorPlain);
  printf("  floor: inflate + CRC-32 + in-memory disk %5.3f s  %7.1f MB/s\n", floorDisk, mb / floorDisk);
  // Each ratio divides best times, so a value below 1.0 means ExtractArchive took less time.
  printf("  ratio ExtractArchive / unzip -p           %.3f  (goal <= 1.0)\n", extract / unzip);
  printf("  ratio ExtractArchive / inflate + CRC-32   %.3f  (goal <= 1.15)\n", extract / floorCrc);
  printf("  ratio ExtractArchive / inflate alone      %.3f\n", extract / floorPlain);
  printf("  ratio ExtractArchive / inflate + CRC-32 + the same disk writes  %.3f\n", extract / floorDisk);
  return 0;
}
