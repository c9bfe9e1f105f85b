/*
 * Builds ZIP archives in memory for tests, one entry at a time. For each entry it appends a local
 * header and the stored bytes to the archive, and builds the matching central directory record in
 * a separate string. After the last entry it appends the central directory and the end record,
 * which records where the directory starts. Put16 and Put32 write every field least significant
 * byte first. The CRC, size and local method can be skewed per entry, so a test can get an archive
 * whose headers disagree.
 */
#include "tests/unit/payload_zip_writer.h"

#include <zlib.h>

namespace {

// Only the low 16 bits of value are written, low byte first; for example 0x0201 becomes the bytes
// 01 02.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Writes the low half first, so the signature 0x04034b50 comes out as the bytes 50 4B 03 04.
void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

ZipEntry ZipFile(const std::string& name, const std::string& data, int method) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  entry.method = method;
  return entry;
}

ZipEntry ZipDirectory(const std::string& name) {
  ZipEntry entry;
  entry.name = name;
  entry.method = 0;
  // Directory entries are stored with method 0 and no data, so their compressed and uncompressed
  // sizes are both 0.
  entry.attributes = 0x10;
  return entry;
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream stream = {};
  // Negative window bits make zlib write a raw deflate stream with no zlib header or trailer,
  // which is the form ZIP stores; 8 is zlib's usual memory level.
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the buffer so that one deflate call with Z_FINISH can write the whole
  // stream; the resize below trims it to the bytes actually written.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string WriteZip(const std::vector<ZipEntry>& entries) {
  // A fixed date in the high 16 bits and a fixed time in the low 16 bits, so the same entries
  // always give the same archive bytes.
  const uint32_t kDosTime = (((2011 - 1980) << 9 | 9 << 5 | 1) << 16) | (8 << 11);
  std::string archive;
  std::string central;
  for (const ZipEntry& entry : entries) {
    // Only method 8 deflates the data; 0 and any other method keep the data unchanged.
    std::string stored = entry.method == 8 ? RawDeflate(entry.data) : entry.data;
    // The CRC is computed over the uncompressed data before crcXor is applied, so crcXor 1 flips
    // only the lowest bit of the recorded value.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    crc ^= entry.crcXor;
    // The size comes from the uncompressed data plus sizeDelta, truncated to 32 bits; for example
    // 10 bytes with a delta of -11 are recorded as 0xFFFFFFFF.
    uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(entry.data.size()) + entry.sizeDelta);
    // This offset is taken before the local header is appended; the central record stores it so a
    // reader can find this entry's local header.
    uint32_t offset = static_cast<uint32_t>(archive.size());
    // The central record below always uses entry.method, so setting localMethod makes the two
    // headers disagree.
    int localMethod = entry.localMethod >= 0 ? entry.localMethod : entry.method;

    Put32(&archive, 0x04034b50);
    Put16(&archive, 20);  // version needed
    Put16(&archive, entry.flags);
    Put16(&archive, static_cast<uint32_t>(localMethod));
    Put32(&archive, kDosTime);
    Put32(&archive, crc);
    Put32(&archive, static_cast<uint32_t>(stored.size()));
    Put32(&archive, size);
    Put16(&archive, static_cast<uint32_t>(entry.name.size()));
    Put16(&archive, 0);  // extra field
    archive += entry.name;
    archive += stored;

    Put32(&central, 0x02014b50);
    Put16(&central, 20);  // made by MS-DOS, version 2.0
    Put16(&central, 20);
    Put16(&central, entry.flags);
    Put16(&central, static_cast<uint32_t>(entry.method));
    Put32(&central, kDosTime);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(stored.size()));
    Put32(&central, size);
    Put16(&central, static_cast<uint32_t>(entry.name.size()));
    Put16(&central, 0);  // extra field
    Put16(&central, 0);  // comment
    Put16(&central, 0);  // disk
    Put16(&central, 0);  // internal attributes
    Put32(&central, entry.attributes);
    Put32(&central, offset);
    central += entry.name;
  }
  // The central directory begins right after the last entry's data. The end record stores the
  // entry count twice, the directory size and this offset.
  uint32_t centralOffset = static_cast<uint32_t>(archive.size());
  archive += central;
  Put32(&archive, 0x06054b50);
  Put16(&archive, 0);
  Put16(&archive, 0);
  Put16(&archive, static_cast<uint32_t>(entries.size()));
  Put16(&archive, static_cast<uint32_t>(entries.size()));
  Put32(&archive, static_cast<uint32_t>(central.size()));
  Put32(&archive, centralOffset);
  Put16(&archive, 0);  // comment
  return archive;
}
