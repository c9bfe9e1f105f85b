// Shared by the extraction benchmarks: the members of an archive held in
// memory, and the floor every extraction pays, raw inflate in pieces of
// 16,384 bytes (plus the CRC-32 that extraction verifies).
#pragma once

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

struct BenchMember {
  std::string name;
  int method;
  const unsigned char* data;  // compressed bytes inside the archive
  uint32_t compressedSize;
  uint32_t size;
  uint32_t crc;
  bool directory;  // the name ends in "/"
};

inline uint32_t BenchRead32(const std::string& s, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t BenchRead16(const std::string& s, size_t at) {
  return BenchRead32(s, at) & 0xFFFF;
}

// The entries of a one-disk archive without comment, folders included, in
// central-directory order; empty when the archive is not of that kind.
inline std::vector<BenchMember> BenchEntries(const std::string& zip) {
  std::vector<BenchMember> members;
  if (zip.size() < 22 || BenchRead32(zip, zip.size() - 22) != 0x06054b50) return members;
  size_t end = zip.size() - 22;
  uint32_t count = BenchRead16(zip, end + 10);
  size_t at = BenchRead32(zip, end + 16);
  for (uint32_t i = 0; i < count && at + 46 <= zip.size(); ++i) {
    BenchMember m;
    uint32_t nameLength = BenchRead16(zip, at + 28);
    m.method = static_cast<int>(BenchRead16(zip, at + 10));
    m.crc = BenchRead32(zip, at + 16);
    m.compressedSize = BenchRead32(zip, at + 20);
    m.size = BenchRead32(zip, at + 24);
    m.name = zip.substr(at + 46, nameLength);
    size_t local = BenchRead32(zip, at + 42);
    size_t data = local + 30 + BenchRead16(zip, local + 26) + BenchRead16(zip, local + 28);
    m.data = reinterpret_cast<const unsigned char*>(zip.data()) + data;
    at += 46 + nameLength + BenchRead16(zip, at + 30) + BenchRead16(zip, at + 32);
    m.directory = !m.name.empty() && m.name.back() == '/';
    members.push_back(m);
  }
  return members;
}

// The file members of the archive, as BenchEntries without the folders.
inline std::vector<BenchMember> BenchMembers(const std::string& zip) {
  std::vector<BenchMember> files;
  for (const BenchMember& m : BenchEntries(zip)) {
    if (!m.directory) files.push_back(m);
  }
  return files;
}

// Expands one member in pieces of 16,384 bytes, handing each piece to sink;
// with crc, also computes its CRC-32. Returns false when the data is damaged.
template <typename Sink>
bool BenchExpand(const BenchMember& m, bool crc, Sink sink) {
  unsigned char piece[16384];
  uLong sum = crc32(0, nullptr, 0);
  if (m.method == 0) {
    for (uint32_t at = 0; at < m.size; at += sizeof(piece)) {
      uint32_t n = m.size - at < sizeof(piece) ? m.size - at : static_cast<uint32_t>(sizeof(piece));
      memcpy(piece, m.data + at, n);  // a read into the buffer, as any extraction does
      if (crc) sum = crc32(sum, piece, n);
      if (!sink(piece, n)) return false;
    }
    return !crc || sum == m.crc;
  }
  z_stream z = {};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(m.data);
  z.avail_in = m.compressedSize;
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = piece;
    z.avail_out = sizeof(piece);
    result = inflate(&z, Z_NO_FLUSH);
    uint32_t n = static_cast<uint32_t>(sizeof(piece) - z.avail_out);
    if (crc) sum = crc32(sum, piece, n);
    if (n && !sink(piece, n)) result = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  return result == Z_STREAM_END && (!crc || sum == m.crc);
}

// Seconds that fn takes, the best of runs; prepare runs untimed before each.
template <typename Prepare, typename Fn>
double BenchBestOf(int runs, Prepare prepare, Fn fn) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    fn();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}
