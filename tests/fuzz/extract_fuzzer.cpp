// libFuzzer targets over ExtractArchive on the fake's in-memory disk; the
// checks of every run are in extract_check.cpp.
// FUZZ_MODE_extract_archive: the input is the archive file as it is.
// FUZZ_MODE_entry_names: the input describes entries (DecodeEntries), which
// become a well-formed archive.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tests/fuzz/extract_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_MODE_entry_names
  if (size == 0) return 0;
  ExtractAndCheck(WriteZip(DecodeEntries(data, size)), kFuzzTargets[data[0] % 4]);
#else
  ExtractAndCheck(std::string(reinterpret_cast<const char*>(data), size), kFuzzTargets[0]);
#endif
  return 0;
}
