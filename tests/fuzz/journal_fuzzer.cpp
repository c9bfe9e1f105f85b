// libFuzzer targets over the readers of what an installation leaves on the
// disk, as a power cut or a damaged disk may leave it; the checks of every
// run are in journal_check.cpp.
// FUZZ_MODE_journal: the input is the journal file the next start finds.
// FUZZ_MODE_record: the input is an installation record.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tests/fuzz/journal_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
#ifdef FUZZ_MODE_record
  ReadRecordAndCheck(input);
#else
  UndoAndCheck(input);
#endif
  return 0;
}
