#include "payload/payload_store.h"

#include <stdlib.h>

#include <zlib.h>

#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr uint32_t kErrorDiskFull = 112;       // ERROR_DISK_FULL
constexpr uint32_t kErrorNoMemory = 8;         // ERROR_NOT_ENOUGH_MEMORY

// The little-endian 32-bit field at offset of block.
uint32_t Field(const unsigned char* block, int offset) {
  const unsigned char* field = block + offset;
  return static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
         static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
}

// The one deflated block inflated so far, and its data.
const unsigned char* inflatedBlock = nullptr;
unsigned char* inflatedData = nullptr;

// The data of a deflated block, inflated; null when memory runs out or it
// does not inflate to exactly its length.
unsigned char* Inflate(const unsigned char* block) {
  uLongf length = Field(block, 4);
  unsigned char* data = static_cast<unsigned char*>(malloc(length ? length : 1));
  if (!data) return nullptr;
  if (uncompress(data, &length, block + 12, Field(block, 8)) != Z_OK || length != Field(block, 4)) {
    free(data);
    return nullptr;
  }
  return data;
}

}  // namespace

// The blocks themselves come from payload/payloads.S, which the build
// assembles around the payload files.
extern "C" {
extern const unsigned char corvane_payload_server_setup[];
extern const unsigned char corvane_payload_odbc_driver[];
extern const unsigned char corvane_payload_odbc_script[];
extern const unsigned char corvane_payload_app_archive[];
extern const unsigned char corvane_payload_grid_control[];
extern const unsigned char corvane_payload_uninstaller[];
}

const ByteArrayConstant PayloadServerSetup = {corvane_payload_server_setup};
const ByteArrayConstant PayloadOdbcDriver = {corvane_payload_odbc_driver};
const ByteArrayConstant PayloadOdbcScript = {corvane_payload_odbc_script};
const ByteArrayConstant PayloadAppArchive = {corvane_payload_app_archive};
const ByteArrayConstant PayloadGridControl = {corvane_payload_grid_control};
const ByteArrayConstant PayloadUninstaller = {corvane_payload_uninstaller};

uint32_t PayloadLength(ByteArrayConstant payload) { return Field(payload.block, 4); }

const unsigned char* PayloadData(ByteArrayConstant payload) {
  if (Field(payload.block, 0) != kDeflatedBlock) return payload.block + 8;
  if (inflatedBlock != payload.block) {
    unsigned char* data = Inflate(payload.block);
    if (!data) return nullptr;
    free(inflatedData);
    inflatedData = data;
    inflatedBlock = payload.block;
  }
  return inflatedData;
}

bool WritePayload(const char* path, ByteArrayConstant payload) {
  if (!path || !*path) return false;
  platform::FileHandle file = platform::CreateForWrite(path);
  if (!file) return false;
  uint32_t length = PayloadLength(payload);
  if (length > 0) {
    const unsigned char* data = PayloadData(payload);
    if (!data) {
      platform::CloseFile(file);
      platform::SetLastErrorCode(kErrorNoMemory);
      return false;
    }
    uint32_t written = 0;
    bool wrote = platform::WriteToFile(file, data, length, &written);
    if (!wrote || written != length) {
      // Windows takes what fits on a nearly full disk and reports success:
      // name the real cause for whoever reads the last error code.
      if (wrote) platform::SetLastErrorCode(kErrorDiskFull);
      platform::CloseFile(file);
      return false;
    }
  }
  return platform::CloseFile(file);
}

bool PayloadSum(ByteArrayConstant payload, uint64_t* size, uint32_t* crc) {
  const unsigned char* data = PayloadData(payload);
  if (!data) {
    platform::SetLastErrorCode(8);  // ERROR_NOT_ENOUGH_MEMORY
    return false;
  }
  *size = PayloadLength(payload);
  *crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(*size)));
  return true;
}
