#include "payload/payload_store.h"

#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr uint32_t kErrorDiskFull = 112;  // ERROR_DISK_FULL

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

uint32_t PayloadLength(ByteArrayConstant payload) {
  const unsigned char* field = payload.block + 4;
  return static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
         static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
}

const unsigned char* PayloadData(ByteArrayConstant payload) { return payload.block + 8; }

bool WritePayload(const char* path, ByteArrayConstant payload) {
  if (!path || !*path) return false;
  platform::FileHandle file = platform::CreateForWrite(path);
  if (!file) return false;
  uint32_t length = PayloadLength(payload);
  if (length > 0) {
    uint32_t written = 0;
    bool wrote = platform::WriteToFile(file, PayloadData(payload), length, &written);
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
