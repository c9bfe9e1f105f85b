/*
 * Turns embedded payloads into admin-only files that stay held read-only, and compares open files
 * or paths with a payload byte by byte. WriteHeldPayload removes any existing file, creates a new
 * one, writes it in one call, converts the writer into a read-only hold, then reads it back
 * through HeldFileMatches. Each failure path saves the last error code before cleanup and restores
 * it afterwards, so callers see the first cause.
 */
#include "payload/held_payload.h"

#include <string.h>

#include "platform/process.h"
#include "platform/protected_files.h"

namespace {

constexpr uint32_t kErrorInvalidData = 13;  // ERROR_INVALID_DATA
constexpr uint32_t kErrorDiskFull = 112;    // ERROR_DISK_FULL
// Read-back buffer size: 16 KiB, on the stack of HeldFileMatches.
constexpr uint32_t kPiece = 16384;

// Writes the payload's data with one write straight from the block; a short
// write counts as a full disk, which is what Windows means by it.
bool WriteWhole(platform::FileHandle file, ByteArrayConstant payload) {
  uint32_t length = PayloadLength(payload);
  if (length == 0) return true;
  uint32_t written = 0;
  bool wrote = platform::WriteToFile(file, PayloadData(payload), length, &written);
  if (wrote && written != length) {
    platform::SetLastErrorCode(kErrorDiskFull);
    return false;
  }
  return wrote;
}

}  // namespace

platform::FileHandle WriteHeldPayload(const char* path, ByteArrayConstant payload) {
  if (platform::GetAttributes(path) != platform::kInvalidAttributes &&
      !platform::RemoveFile(path)) {
    return nullptr;  // a leftover that stays is never written over
  }
  platform::FileHandle writer = platform::CreateAdminOnlyFile(path);
  if (!writer) return nullptr;
  if (!WriteWhole(writer, payload)) {
    // Saved first, because CloseFile and RemoveFile may overwrite the last error code.
    uint32_t error = platform::LastErrorCode();
    platform::CloseFile(writer);
    platform::RemoveFile(path);
    platform::SetLastErrorCode(error);
    return nullptr;
  }
  platform::FileHandle held = platform::KeepReadOnly(writer);
  // No held handle exists here, so the file is removed by its path.
  if (!held) {
    uint32_t error = platform::LastErrorCode();
    platform::RemoveFile(path);
    platform::SetLastErrorCode(error);
    return nullptr;
  }
  if (!HeldFileMatches(held, payload)) {
    uint32_t error = platform::LastErrorCode();
    // Once held, the file is deleted through its handle rather than by path.
    ReleaseHeldPayload(held);
    platform::SetLastErrorCode(error);
    return nullptr;
  }
  return held;
}

bool ReleaseHeldPayload(platform::FileHandle held) { return platform::DeleteHeldFile(held); }

bool HeldFileMatches(platform::FileHandle file, ByteArrayConstant payload) {
  if (!platform::SeekFile(file, 0, 0, nullptr)) return false;
  const unsigned char* expected = PayloadData(payload);
  uint32_t length = PayloadLength(payload);
  unsigned char piece[kPiece];
  uint32_t compared = 0;
  for (;;) {
    uint32_t got = 0;
    if (!platform::ReadFromFile(file, piece, kPiece, &got)) return false;
    if (got == 0) break;
    // Catches a file longer than the payload: with length 10, compared 8 and got 4, 4 > 2 fails
    // before memcmp could read past the expected bytes.
    if (got > length - compared || memcmp(piece, expected + compared, got) != 0) {
      platform::SetLastErrorCode(kErrorInvalidData);
      return false;
    }
    compared += got;
  }
  // Catches a shorter file: end of file came before all length bytes were compared.
  if (compared != length) {
    platform::SetLastErrorCode(kErrorInvalidData);
    return false;
  }
  return true;
}

bool FileMatchesPayload(const char* path, ByteArrayConstant payload) {
  platform::FileHandle file = platform::OpenForRead(path);
  if (!file) return false;
  bool same = HeldFileMatches(file, payload);
  uint32_t error = platform::LastErrorCode();
  platform::CloseFile(file);
  platform::SetLastErrorCode(error);
  return same;
}
