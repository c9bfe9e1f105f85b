// The six files the installer carries in its read-only data, and the one
// operation that turns such a block into a file on disk.
#pragma once

#include <stdint.h>

// A reference to one embedded block: 4 bytes dimension count (always 1),
// 4 bytes length, both little-endian, then exactly length data bytes. The
// block lives in the program image; nothing copies, frees or changes it.
// A block carried deflated (our uninstaller) has the dimension count
// kDeflatedBlock, then the length, the deflated length and the data deflated
// in the zlib format.
struct ByteArrayConstant {
  const unsigned char* block;
};

constexpr uint32_t kDeflatedBlock = 0x80000001u;

// The number of data bytes: the little-endian field at offset 4.
uint32_t PayloadLength(ByteArrayConstant payload);

// The first data byte: offset 8 of the block; of a deflated block, its data
// inflated once into memory kept for the process (null when memory runs out
// or the data does not inflate to its length). Not to be called from two
// threads at once for the first time.
const unsigned char* PayloadData(ByteArrayConstant payload);

// The size and CRC-32 of the payload's data, known before it is written;
// false (error 8) when it cannot be inflated.
bool PayloadSum(ByteArrayConstant payload, uint64_t* size, uint32_t* crc);

extern const ByteArrayConstant PayloadServerSetup;  // written as "zj.exe"
extern const ByteArrayConstant PayloadOdbcDriver;   // written as "OdbcFb.dll"
extern const ByteArrayConstant PayloadOdbcScript;   // written as "az.cmd"
extern const ByteArrayConstant PayloadAppArchive;   // written as "zwj.zip"
extern const ByteArrayConstant PayloadGridControl;  // written as "FlexCell.ocx"
extern const ByteArrayConstant PayloadUninstaller;  // written as "Uninstall.exe"

// Creates path (replacing and truncating any file there, exclusive while
// open) and writes the payload's data with one write straight from the block.
// False for an empty path, a file that cannot be created, a failed or short
// write (the partial file stays) or a failed close; the directory must exist.
bool WritePayload(const char* path, ByteArrayConstant payload);
