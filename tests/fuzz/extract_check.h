// What every fuzz run checks, and the entry descriptions of the entry_names
// target. Compiled without coverage feedback: the fuzzer should learn from
// the code under test, not from these checks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/unit/payload_zip_writer.h"

// Extraction targets: with and without a trailing separator, one ending in a
// GBK character whose second byte is "\" (0xD5 0x5C), one on a share.
extern const char* const kFuzzTargets[4];

// Extracts archive into target on a fresh fake disk and aborts unless the
// result is -1, 0 or 1, no handle stays open, and nothing outside target was
// created, changed or removed (only target's own missing levels may be made).
void ExtractAndCheck(const std::string& archive, const char* target);

// The entry_names input as entries: a byte choosing the target, then per
// entry a kind byte and the name's bytes up to a zero byte. Kind bits: 0-1
// file deflated, file stored, MS-DOS directory, Unix directory; 2 "/"
// appended; 3 a wrong CRC-32; 4 an unknown method; 5-7 data length (0 to 7
// times 37 bytes). At most 64 entries.
std::vector<ZipEntry> DecodeEntries(const uint8_t* data, size_t size);
