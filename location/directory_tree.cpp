#include "location/directory_tree.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/process.h"

uint32_t EnsureDirectoryTree(const char* path) {
  uint32_t firstError = 0;
  // The prefix that ends with segment i is exactly the path's first bytes up
  // to that segment's end, so no list of segments needs to be kept.
  PathSegments walk = BeginSegments(path);
  size_t begin = 0;
  size_t end = 0;
  while (NextSegment(&walk, &begin, &end)) {
    Text prefix(path, end);
    if (platform::GetAttributes(prefix.c_str()) == platform::kInvalidAttributes) {
      platform::SetLastErrorCode(0);
      if (!platform::MakeDirectory(prefix.c_str()) && firstError == 0) {
        uint32_t error = platform::LastErrorCode();
        firstError = error ? error : 5;  // failed without saying why
      }
    }
  }
  return firstError;
}
