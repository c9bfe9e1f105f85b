// WritePayload on the in-memory disk, and the blocks the build embedded.
#include "payload/payload_store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// A block laid out as the build lays it out: count 1, length, data.
std::string Block(const std::string& data) {
  std::string block = std::string("\x01\x00\x00\x00", 4);
  uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((length >> shift) & 0xFF);
  return block + data;
}

// The constant only points at the string's bytes, so the string has to outlive every use of the
// result; each test keeps its block in a local for this reason.
ByteArrayConstant Reference(const std::string& block) {
  return ByteArrayConstant{reinterpret_cast<const unsigned char*>(block.data())};
}

// This reads the real file on the machine running the tests, not the fake disk. A file that is
// missing or unreadable gives an empty string, which the callers check for.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The content of the file at path, or "<none>".
std::string Content(const std::string& path) {
  fake::Node* node = fake::Find(path);
  return node && !node->directory ? node->data : "<none>";
}

// kData is 20 bytes of varied content, including a zero byte and CR LF, followed by 300 'x', so
// 320 bytes in all. The explicit length 20 keeps the zero byte and what follows it in the string.
const std::string kData = std::string("MZP\x00\x90payload bytes\r\n", 20) + std::string(300, 'x');

TEST(PayloadStore, ReadsTheLittleEndianLengthAndTheDataAfterTheHeader) {
  // The length bytes 04 03 02 01 are read lowest first and give 0x01020304. The data pointer must
  // be 8 bytes in, at 'M'. The test checks only these two results, not the data they describe.
  const unsigned char block[] = {1, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 'M', 'Z'};
  ByteArrayConstant payload{block};
  EXPECT_EQ(PayloadLength(payload), 0x01020304u);
  EXPECT_EQ(PayloadData(payload), block + 8);
}

// The call log must show exactly one WriteToFile of all 320 bytes. This means the data is not
// split into several writes and the 8-byte header is not written.
TEST(WritePayload, WritesTheDataPartWithOneWriteAndNoHeader) {
  fake::Reset();
  std::string block = Block(kData);
  EXPECT_TRUE(WritePayload("C:\\Setup\\zj.exe", Reference(block)));
  EXPECT_EQ(Content("C:\\Setup\\zj.exe"), kData);
  EXPECT_EQ(fake::CallsStartingWith("WriteToFile"),
            std::vector<std::string>{"WriteToFile C:\\Setup\\zj.exe " + std::to_string(kData.size())});
  EXPECT_EQ(fake::CallsStartingWith("CloseFile").size(), 1u);
}

// Each case starts from a reset fake and runs prepare. It then checks the result, what the path
// holds afterwards, the number of CreateForWrite calls, that there was at most one WriteToFile,
// and that no writer handle was left open.
TEST(WritePayload, ResultAndWhatStaysOnDisk) {
  struct Case {
    const char* name;
    std::string data;                   // the payload's data part
    std::string path;
    void (*prepare)();                  // the world before the call
    bool result;
    std::string content;                // the file afterwards, "<none>" for none
    size_t creates;                     // CreateForWrite calls expected
  } cases[] = {
      {"empty path", kData, "", [] {}, false, "<none>", 0},
      {"new file", kData, "C:\\Setup\\zj.exe", [] {}, true, kData, 1},
      {"zero-length payload", "", "C:\\Setup\\empty.bin", [] {}, true, "", 1},
      {"longer file is truncated", kData, "C:\\Setup\\zj.exe",
       [] { fake::AddFile("C:\\Setup\\zj.exe", std::string(5000, 'o')); }, true, kData, 1},
      {"read-only file stays", kData, "C:\\Setup\\zj.exe",
       [] { fake::AddFile("C:\\Setup\\zj.exe", "old", platform::kAttributeReadOnly); }, false,
       "old", 1},
      {"hidden file stays", kData, "C:\\Setup\\zj.exe",
       [] { fake::AddFile("C:\\Setup\\zj.exe", "old", platform::kAttributeHidden); }, false, "old",
       1},
      {"file in use stays", kData, "C:\\Setup\\zj.exe",
       [] {
         fake::AddFile("C:\\Setup\\zj.exe", "old");
         // The file is marked as held by another process, and the case expects false with "old"
         // left in place.
         fake::Find("C:\\Setup\\zj.exe")->heldByOtherProcess = true;
       },
       false, "old", 1},
      {"missing directory", kData, "C:\\Setup\\missing\\zj.exe", [] {}, false, "<none>", 1},
      {"full disk leaves an empty file", kData, "C:\\Setup\\zj.exe",
       [] { fake::TheWorld().diskFull = true; }, false, "", 1},
      {"nearly full drive leaves the part that fit", kData, "C:\\Setup\\zj.exe",
       [] { fake::TheWorld().drives['C'].freeBytes = 7; }, false, kData.substr(0, 7), 1},
  };
  for (const Case& c : cases) {
    fake::Reset();
    // prepare runs after Reset, so the files, attributes and drive limits it sets are in place for
    // the call.
    c.prepare();
    std::string block = Block(c.data);
    EXPECT_EQ(WritePayload(c.path.c_str(), Reference(block)), c.result) << c.name;
    std::string shown = c.path.empty() ? "<none>" : Content(c.path);
    EXPECT_EQ(shown, c.content) << c.name;
    EXPECT_EQ(fake::CallsStartingWith("CreateForWrite").size(), c.creates) << c.name;
    // A failing case may make no write at all, for example when the create fails, but no case may
    // write twice.
    EXPECT_LE(fake::CallsStartingWith("WriteToFile").size(), 1u) << c.name;
    // Whatever happened, no handle of ours stays open.
    for (const auto& entry : fake::TheWorld().nodes) EXPECT_FALSE(entry.second.writer) << c.name;
  }
}

// A null path must be refused before any file is created, just like the empty path.
TEST(WritePayload, ANullPathIsRefusedLikeAnEmptyOne) {
  fake::Reset();
  std::string block = Block(kData);
  EXPECT_FALSE(WritePayload(nullptr, Reference(block)));
  EXPECT_TRUE(fake::CallsStartingWith("CreateForWrite").empty());
}

// The five blocks of this build against the files they were made from.
struct Embedded {
  const char* file;
  const ByteArrayConstant* payload;
};

// The order here matters: the test that writes the payloads below takes names[i] together with
// kEmbedded[i].
const Embedded kEmbedded[] = {
    {PAYLOAD_INPUT_DIR "/zj.exe", &PayloadServerSetup},
    {PAYLOAD_INPUT_DIR "/OdbcFb.dll", &PayloadOdbcDriver},
    {PAYLOAD_SCRIPT_FILE, &PayloadOdbcScript},
    {PAYLOAD_INPUT_DIR "/zwj.zip", &PayloadAppArchive},
    {PAYLOAD_INPUT_DIR "/FlexCell.ocx", &PayloadGridControl},
};

TEST(EmbeddedPayloads, EachBlockIsItsInputFileBehindAOneDimensionHeader) {
  for (const Embedded& e : kEmbedded) {
    std::string input = ReadHostFile(e.file);
    ASSERT_FALSE(input.empty()) << e.file;
    const unsigned char* block = e.payload->block;
    // Puts the first four bytes together, lowest first, into the count word, which must be 1 for a
    // block stored without compression.
    EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24, 1) << e.file;
    ASSERT_EQ(PayloadLength(*e.payload), input.size()) << e.file;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(PayloadData(*e.payload)), input.size()),
              input)
        << e.file;
  }
}

TEST(EmbeddedPayloads, WrittenPayloadsAreByteForByteTheirInputFiles) {
  fake::Reset();
  fake::AddDirectory("C:\\Program Files\\Corvane软件");
  const char* names[] = {"zj.exe", "OdbcFb.dll", "az.cmd", "zwj.zip", "FlexCell.ocx"};
  // The index pairs each file name with the kEmbedded entry at the same position.
  for (size_t i = 0; i < 5; ++i) {
    std::string path = std::string("C:\\Program Files\\Corvane软件\\") + names[i];
    EXPECT_TRUE(WritePayload(path.c_str(), *kEmbedded[i].payload)) << names[i];
    EXPECT_EQ(Content(path), ReadHostFile(kEmbedded[i].file)) << names[i];
  }
}

// A block as tools/deflate_block.py makes it: kDeflatedBlock, the length, the
// deflated length, then packed (zlib's format).
std::string DeflatedBlock(uint32_t length, const std::string& packed) {
  // The header is three little-endian 32-bit words, 12 bytes in all: kDeflatedBlock where a plain
  // block has the count 1, then the inflated length, then the packed length.
  std::string block;
  for (uint32_t field : {kDeflatedBlock, length, static_cast<uint32_t>(packed.size())}) {
    for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((field >> shift) & 0xFF);
  }
  return block + packed;
}

std::string Deflated(const std::string& data) {
  // compressBound gives the largest possible output size. compress2 overwrites size with the bytes
  // it actually produced, and the resize keeps only those bytes.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 9);
  packed.resize(size);
  return packed;
}

// The uninstaller's block starts with kDeflatedBlock instead of 1. Even so, PayloadLength must
// give the size of the original file, and PayloadData and WritePayload must give its inflated
// bytes.
TEST(EmbeddedPayloads, TheUninstallerIsCarriedDeflatedAndWrittenWhole) {
  std::string input = ReadHostFile(PAYLOAD_UNINSTALLER_FILE);
  ASSERT_FALSE(input.empty());
  const unsigned char* block = PayloadUninstaller.block;
  EXPECT_EQ(static_cast<uint32_t>(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24), kDeflatedBlock);
  ASSERT_EQ(PayloadLength(PayloadUninstaller), input.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PayloadData(PayloadUninstaller)), input.size()), input);
  fake::Reset();
  fake::AddDirectory("C:\\App");
  EXPECT_TRUE(WritePayload("C:\\App\\Uninstall.exe", PayloadUninstaller));
  EXPECT_EQ(Content("C:\\App\\Uninstall.exe"), input);
}

// A block inflates only if the packed data is whole and inflates to exactly the recorded length.
// Data cut in half, or a recorded length one byte short or one byte long, must all fail.
TEST(PayloadStore, ADeflatedBlockIsInflatedOnceOrNotAtAll) {
  const std::string packed = Deflated(kData);
  struct Row {
    const char* name;
    std::string block;
    bool inflates;
  } rows[] = {
      {"whole", DeflatedBlock(static_cast<uint32_t>(kData.size()), packed), true},
      {"damaged", DeflatedBlock(static_cast<uint32_t>(kData.size()), packed.substr(0, packed.size() / 2)),
       false},
      {"longer than its length says", DeflatedBlock(static_cast<uint32_t>(kData.size() - 1), packed), false},
      {"shorter than its length says", DeflatedBlock(static_cast<uint32_t>(kData.size() + 1), packed), false},
  };
  for (const Row& row : rows) {
    fake::Reset();
    fake::AddDirectory("C:\\App");
    ByteArrayConstant payload = Reference(row.block);
    // PayloadData returns null when inflation fails. On success the test asks again and expects
    // the same pointer, so inflation happens only once.
    const unsigned char* data = PayloadData(payload);
    EXPECT_EQ(data != nullptr, row.inflates) << row.name;
    bool written = WritePayload("C:\\App\\a.exe", payload);
    EXPECT_EQ(written, row.inflates) << row.name;
    if (row.inflates) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), kData.size()), kData) << row.name;
      EXPECT_EQ(PayloadData(payload), data) << row.name << ": inflated once, kept";
      EXPECT_EQ(Content("C:\\App\\a.exe"), kData) << row.name;
    } else {
      // In every failing row, the failure leaves the last error code set to 8.
      EXPECT_EQ(platform::LastErrorCode(), 8u) << row.name;  // ERROR_NOT_ENOUGH_MEMORY
    }
  }
}

TEST(EmbeddedPayloads, TheOdbcScriptIsTheTwelveLineRegistrationScript) {
  const std::string script(reinterpret_cast<const char*>(PayloadData(PayloadOdbcScript)),
                           PayloadLength(PayloadOdbcScript));
  EXPECT_EQ(script.size(), 1122u);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(script.data()), static_cast<uInt>(script.size())),
            0xD2067949u);
  // Twelve lines joined by CR LF, none after the last, no other line breaks.
  std::vector<size_t> lengths;
  size_t start = 0;
  // The text is split at each CR LF, and the text after the last break becomes the twelfth line.
  // The line lengths add up to 1100 and the 11 breaks add 22 bytes, which gives the 1122 checked
  // above.
  for (size_t end; (end = script.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lengths.push_back(end - start);
  }
  lengths.push_back(script.size() - start);
  EXPECT_EQ(lengths, (std::vector<size_t>{36, 0, 73, 112, 125, 124, 110, 100, 110, 101, 109, 100}));
  size_t breaks = 0;
  for (char c : script) breaks += (c == '\r' || c == '\n');
  // Eleven CR LF pairs account for exactly 22 break bytes, so any lone CR or LF anywhere in the
  // script would change this count.
  EXPECT_EQ(breaks, 22u);
  EXPECT_EQ(script.compare(0, 36, "copy odbcFB.dll %Windir%\\system32 /y"), 0);
  const std::string tail = "/V SQLLevel /t REG_SZ /d 1 /f";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
}

}  // namespace
