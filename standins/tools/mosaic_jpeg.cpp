// A tiny baseline JPEG encoder for a picture made of flat 8x8 blocks.
//
// A block of one colour has only a DC coefficient, so no DCT is needed: with a
// quantiser of 8 the quantised DC value of a block is its sample value - 128.
// Every block is coded as its DC difference followed by an end-of-block code.
// The Huffman tables are our own, sized for that: twelve 4-bit codes for the
// DC size categories 0..11 (the code of category k is k itself) and a single
// 1-bit code "0" for the end of block.

#include "archive_content.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The picture, one letter per 8x8 block (12 x 9 blocks).
const char* const kBlocks[] = {
    "SSSSSSSSSSSS",  //
    "SSSSSRRSSSSS",  //
    "SSSSRRRRSSSS",  //
    "SSSRRRRRRSSS",  //
    "SSRRRRRRRRSS",  //
    "SSSWWWWWWSSS",  //
    "SSSWBWWDWSSS",  //
    "SSSWWWWDWSSS",  //
    "GGGGGGGGGGGG",  //
};
const int kBlocksWide = 12;
const int kBlocksHigh = 9;

struct Rgb {
  int r, g, b;
};

// The colour of a block letter: sky, roof, wall, window, door, grass.
Rgb BlockColour(char letter) {
  switch (letter) {
    case 'R': return {0xB8, 0x3A, 0x2E};
    case 'W': return {0xF2, 0xE6, 0xC8};
    case 'B': return {0x5A, 0x9B, 0xD5};
    case 'D': return {0x7A, 0x4A, 0x28};
    case 'G': return {0x4C, 0x9A, 0x3C};
    default: return {0x9C, 0xCF, 0xEA};
  }
}

// Rounds x / 65536 to the nearest integer and clamps it to 0..255.
int FixedToSample(long x) {
  long v = (x >= 0 ? x + 32768 : x - 32768) / 65536;
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

// The JFIF YCbCr samples (component 0, 1 or 2) of an RGB colour.
int Component(const Rgb& c, int component) {
  switch (component) {
    case 0: return FixedToSample(19595L * c.r + 38470L * c.g + 7471L * c.b);
    case 1: return FixedToSample(-11059L * c.r - 21709L * c.g + 32768L * c.b + (128L << 16));
    default: return FixedToSample(32768L * c.r - 27439L * c.g - 5329L * c.b + (128L << 16));
  }
}

// Collects entropy-coded bits, most significant first, stuffing 0x00 after 0xFF.
struct BitSink {
  std::string* out;
  uint32_t pending;
  int count;
};

// Appends the low `length` bits of `bits` to the sink.
void PutBits(BitSink& sink, uint32_t bits, int length) {
  for (int i = length - 1; i >= 0; --i) {
    sink.pending = (sink.pending << 1) | ((bits >> i) & 1u);
    if (++sink.count == 8) {
      char byte = static_cast<char>(sink.pending & 0xFF);
      sink.out->push_back(byte);
      if (static_cast<unsigned char>(byte) == 0xFF) sink.out->push_back('\0');
      sink.pending = 0;
      sink.count = 0;
    }
  }
}

// Pads the last byte with 1 bits, as the format asks.
void FlushBits(BitSink& sink) {
  while (sink.count != 0) PutBits(sink, 1, 1);
}

// Codes one block: the DC difference by size category and extra bits, then EOB.
void PutBlock(BitSink& sink, int difference) {
  int magnitude = std::abs(difference);
  int category = 0;
  while (magnitude >> category) ++category;
  PutBits(sink, static_cast<uint32_t>(category), 4);
  if (category > 0) {
    int extra = difference >= 0 ? difference : difference + (1 << category) - 1;
    PutBits(sink, static_cast<uint32_t>(extra), category);
  }
  PutBits(sink, 0, 1);
}

// Appends a big-endian 16-bit value.
void Put16(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Appends a marker segment: FF `marker`, its length and `body`.
void PutSegment(std::string& out, int marker, const std::string& body) {
  out.push_back(static_cast<char>(0xFF));
  out.push_back(static_cast<char>(marker));
  Put16(out, static_cast<int>(body.size()) + 2);
  out += body;
}

}  // namespace

// Encodes the block picture as a baseline JPEG with its own tables.
std::string MosaicJpeg() {
  std::string jpeg("\xFF\xD8", 2);
  PutSegment(jpeg, 0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));

  std::string quant(1, '\0');  // 8-bit precision, table 0
  for (int i = 0; i < 64; ++i) quant.push_back(static_cast<char>(i == 0 ? 8 : 16));
  PutSegment(jpeg, 0xDB, quant);

  std::string frame(1, 8);  // 8-bit samples
  Put16(frame, kBlocksHigh * 8);
  Put16(frame, kBlocksWide * 8);
  frame.push_back(3);
  for (int c = 1; c <= 3; ++c) frame += std::string{static_cast<char>(c), 0x11, 0};
  PutSegment(jpeg, 0xC0, frame);

  std::string dcTable(1, 0x00);  // class 0 (DC), table 0
  for (int length = 1; length <= 16; ++length) dcTable.push_back(length == 4 ? 12 : 0);
  for (int symbol = 0; symbol < 12; ++symbol) dcTable.push_back(static_cast<char>(symbol));
  PutSegment(jpeg, 0xC4, dcTable);

  std::string acTable(1, 0x10);  // class 1 (AC), table 0: only end of block
  for (int length = 1; length <= 16; ++length) acTable.push_back(length == 1 ? 1 : 0);
  acTable.push_back(0x00);
  PutSegment(jpeg, 0xC4, acTable);

  std::string scan(1, 3);
  for (int c = 1; c <= 3; ++c) scan += std::string{static_cast<char>(c), 0x00};
  scan += std::string("\x00\x3F\x00", 3);
  PutSegment(jpeg, 0xDA, scan);

  BitSink sink = {&jpeg, 0, 0};
  int predictor[3] = {0, 0, 0};
  for (int row = 0; row < kBlocksHigh; ++row) {
    for (int column = 0; column < kBlocksWide; ++column) {
      Rgb colour = BlockColour(kBlocks[row][column]);
      for (int c = 0; c < 3; ++c) {
        int dc = Component(colour, c) - 128;
        PutBlock(sink, dc - predictor[c]);
        predictor[c] = dc;
      }
    }
  }
  FlushBits(sink);
  jpeg += std::string("\xFF\xD9", 2);
  return jpeg;
}
