// WritePayload against the real file system: every embedded payload, and the
// failures Windows reports (read-only or open files, a missing folder, a disk
// that fills up). Run as an ordinary user, with drive T: a 64 KiB disk.
#include <windows.h>

#include "common/text.h"
#include "payload/payload_store.h"
#include "tests/wine/check.h"

namespace {

// The size of the file at path, or -1 when it cannot be opened.
long long FileSize(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Reads attributes by name, so a file held open without sharing still reports its size; the two
  // 32-bit halves are joined below.
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// True when the file at path holds exactly size bytes equal to data.
bool HoldsExactly(const char* path, const unsigned char* data, DWORD size) {
  // The size is compared first; then 64 KiB reads are compared against data at the running offset.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool same = GetFileSize(file, nullptr) == size;
  static unsigned char buffer[65536];
  DWORD offset = 0;
  while (same && offset < size) {
    DWORD got = 0;
    // A read error or an early end leaves offset short of size, so the final check fails.
    if (!ReadFile(file, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
    // A read past size makes same false, so a longer file cannot pass.
    same = offset + got <= size && memcmp(buffer, data + offset, got) == 0;
    offset += got;
  }
  CloseHandle(file);
  return same && offset == size;
}

void WriteText(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

bool HoldsText(const char* path, const char* text) {
  return HoldsExactly(path, reinterpret_cast<const unsigned char*>(text),
                      static_cast<DWORD>(strlen(text)));
}

// A block made at run time: header and size bytes of a repeating pattern.
unsigned char* MakeBlock(uint32_t size) {
  // Layout: two native uint32 words, 1 then size, then size pattern bytes, as emptyBlock below
  // also shows. The pattern wraps mod 256; for example, i = 251 gives 1757 + 1 = 1758, stored as
  // 222. The caller frees the block.
  unsigned char* block = static_cast<unsigned char*>(malloc(size + 8));
  const uint32_t header[2] = {1, size};
  memcpy(block, header, 8);
  for (uint32_t i = 0; i < size; ++i) block[8 + i] = static_cast<unsigned char>(i * 7 + i / 251);
  return block;
}

}  // namespace

WINE_TEST(WritesEveryEmbeddedPayloadByteForByte) {
  // The payload folder gets a GBK name, so every payload is written through a double-byte path.
  Text folder = Text(ScratchFolder("payloads")) + "\\Corvane软件\\";
  // Only the last level is created; the scratch folder must already exist.
  CreateDirectoryA(folder.c_str(), nullptr);
  struct {
    const char* name;
    const ByteArrayConstant* payload;
  } rows[] = {{"zj.exe", &PayloadServerSetup},
              {"OdbcFb.dll", &PayloadOdbcDriver},
              {"az.cmd", &PayloadOdbcScript},
              {"zwj.zip", &PayloadAppArchive},
              {"FlexCell.ocx", &PayloadGridControl}};
  for (const auto& row : rows) {
    Text path = folder + row.name;
    CHECK(WritePayload(path.c_str(), *row.payload));
    CHECK(HoldsExactly(path.c_str(), PayloadData(*row.payload), PayloadLength(*row.payload)));
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Written payloads carry none of the attributes that would keep them from being replaced
    // later.
    CHECK((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0);
  }
  // The script's fixed length, which the replace test uses to see truncation.
  CHECK(PayloadLength(PayloadOdbcScript) == 1122);
  CHECK(memcmp(PayloadData(PayloadServerSetup), "MZ", 2) == 0);
  // "MZ" is the executable header and "PK\3\4" the ZIP local-file signature, so the payload bytes
  // are the files themselves.
  CHECK(memcmp(PayloadData(PayloadAppArchive), "PK\3\4", 4) == 0);
}

WINE_TEST(ReplacesALongerFileAndWritesAnEmptyPayloadAsAnEmptyFile) {
  Text folder = ScratchFolder("replace");
  Text path = folder + "\\az.cmd";
  unsigned char* big = MakeBlock(5000);
  // The block is 5000 bytes; the 1122-byte payload written over it must leave a 1122-byte file,
  // not the old tail.
  ByteArrayConstant longer{big};
  CHECK(WritePayload(path.c_str(), longer));
  CHECK(WritePayload(path.c_str(), PayloadOdbcScript));
  CHECK(FileSize(path.c_str()) == 1122);
  CHECK(HoldsExactly(path.c_str(), PayloadData(PayloadOdbcScript), 1122));
  // Header 1 with size 0: the file is truncated to nothing rather than left holding the script.
  const unsigned char emptyBlock[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  CHECK(WritePayload(path.c_str(), ByteArrayConstant{emptyBlock}));
  CHECK(FileSize(path.c_str()) == 0);
  free(big);
}

WINE_TEST(RefusesAndLeavesTheExistingFileAlone) {
  Text folder = ScratchFolder("refuse");
  Text readOnly = folder + "\\readonly.exe";
  WriteText(readOnly.c_str(), "old");
  CHECK(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only file is refused; content and attribute are checked to be unchanged.
  CHECK(!WritePayload(readOnly.c_str(), PayloadServerSetup));
  CHECK(HoldsText(readOnly.c_str(), "old"));
  CHECK(GetFileAttributesA(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

  Text busy = folder + "\\busy.exe";
  WriteText(busy.c_str(), "old");
  // Share mode 0 holds the file; the content is checked only after the handle is closed, since
  // HoldsText has to open it.
  HANDLE other = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(other != INVALID_HANDLE_VALUE);
  CHECK(!WritePayload(busy.c_str(), PayloadServerSetup));
  CloseHandle(other);
  CHECK(HoldsText(busy.c_str(), "old"));

  Text missing = folder + "\\missing\\zj.exe";
  // A missing parent folder is not created: the write fails and the folder is still absent.
  CHECK(!WritePayload(missing.c_str(), PayloadServerSetup));
  CHECK(GetFileAttributesA((folder + "\\missing").c_str()) == INVALID_FILE_ATTRIBUTES);
  CHECK(!WritePayload("", PayloadServerSetup));
}

WINE_TEST(AFullDiskLeavesAClosedPartialFile) {
  // Drive T: holds 64 KiB; the payload is four times that.
  const uint32_t size = 256 * 1024;
  unsigned char* block = MakeBlock(size);
  const char* path = "T:\\zj.exe";
  // The write fails once T: fills.
  CHECK(!WritePayload(path, ByteArrayConstant{block}));
  long long left = FileSize(path);
  // Anything from 0 bytes up to less than the payload may remain.
  CHECK(left >= 0 && left < size);
  // Closed: the file can be opened exclusively and removed.
  HANDLE again = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(again != INVALID_HANDLE_VALUE);
  CloseHandle(again);
  CHECK(DeleteFileA(path));
  free(block);
}
