// Benchmark (c), memory part, Windows (run under Wine): writes the five
// embedded payloads (this program embeds a synthetic set of the payload
// table's sizes, about 13 MB) with WritePayload and reports the process's
// private bytes and working set before and after, against the largest
// payload. Since each payload goes out in one write straight from the image,
// private bytes should not grow by anything like a payload's size.
// usage: bench_write_payloads OUTPUT_FOLDER
#include <windows.h>
#include <psapi.h>

#include <stdio.h>

#include "payload/payload_store.h"

namespace {

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters;
}

double Mb(SIZE_T bytes) { return bytes / 1048576.0; }

// SizeOfImage of this program as loaded.
SIZE_T ImageSize() {
  const unsigned char* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->OptionalHeader.SizeOfImage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_write_payloads OUTPUT_FOLDER\n");
    return 2;
  }
  CreateDirectoryA(argv[1], nullptr);
  struct {
    const char* name;
    const ByteArrayConstant* payload;
  } rows[] = {{"zj.exe", &PayloadServerSetup},
              {"OdbcFb.dll", &PayloadOdbcDriver},
              {"az.cmd", &PayloadOdbcScript},
              {"zwj.zip", &PayloadAppArchive},
              {"FlexCell.ocx", &PayloadGridControl}};
  PROCESS_MEMORY_COUNTERS base = Counters();
  uint32_t largest = 0;
  uint64_t total = 0;
  bool ok = true;
  printf("%-14s %10s %16s %16s\n", "payload", "bytes", "private MB", "working set MB");
  printf("%-14s %10s %16.2f %16.2f\n", "(baseline)", "", Mb(base.PagefileUsage), Mb(base.WorkingSetSize));
  for (const auto& row : rows) {
    char path[MAX_PATH * 2];
    snprintf(path, sizeof(path), "%s\\%s", argv[1], row.name);
    ok = WritePayload(path, *row.payload) && ok;
    uint32_t length = PayloadLength(*row.payload);
    largest = length > largest ? length : largest;
    total += length;
    PROCESS_MEMORY_COUNTERS now = Counters();
    printf("%-14s %10u %16.2f %16.2f\n", row.name, length, Mb(now.PagefileUsage), Mb(now.WorkingSetSize));
    DeleteFileA(path);
  }
  PROCESS_MEMORY_COUNTERS end = Counters();
  printf("payloads %.2f MB in all, largest %.2f MB%s\n", total / 1048576.0, largest / 1048576.0,
         ok ? "" : "  (a write FAILED)");
  printf("peak private bytes above baseline   %8.2f MB  (goal <= largest payload, %.2f MB)\n",
         Mb(end.PeakPagefileUsage - base.PagefileUsage), largest / 1048576.0);
  printf("peak working set above baseline     %8.2f MB\n", Mb(end.PeakWorkingSetSize - base.WorkingSetSize));
  printf("image size %.2f MB (a loader that copies the image in, as Wine does, counts it in the baseline;\n"
         "Windows maps it and reads a payload's pages on its one write)\n",
         Mb(ImageSize()));
  return ok ? 0 : 1;
}
