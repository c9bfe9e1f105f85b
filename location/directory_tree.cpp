#include "location/directory_tree.h"

#include "common/text.h"
#include "platform/files.h"

void EnsureDirectoryTree(const char* path) {
  // The prefix that ends with segment i is exactly the path's first bytes up
  // to that segment's end, so no list of segments needs to be kept.
  PathSegments walk = BeginSegments(path);
  size_t begin = 0;
  size_t end = 0;
  while (NextSegment(&walk, &begin, &end)) {
    Text prefix(path, end);
    if (platform::GetAttributes(prefix.c_str()) == platform::kInvalidAttributes) {
      platform::MakeDirectory(prefix.c_str());  // a failure shows in the levels below
    }
  }
}
