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

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the last character of text (by character) is a separator.
bool EndsWithSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = NextChar(p)) last = p;
  return last && IsSeparator(*last);
}

// True for a path that a recursive delete must not touch: the empty path, a
// path relative to a current directory ("name", "\name", "C:name"), a root
// (a drive "C:\" or a share "\\server\share"), and a path with a level made
// only of dots and blanks ("." and ".." among them), which Windows would
// shorten to another folder.
bool IsRefusedPath(const char* path) {
  const char* p = path;
  int levelsNeeded = 0;  // levels below the root that the path must name
  if (IsAsciiLetter(p[0]) && p[1] == ':' && IsSeparator(p[2])) {
    p += 3;
    levelsNeeded = 1;
  } else if (IsSeparator(p[0]) && IsSeparator(p[1])) {
    p += 2;
    levelsNeeded = 3;  // server, share and a folder on it
  } else {
    return true;
  }
  int levels = 0;
  while (*p) {
    bool onlyDotsAndBlanks = true;
    const char* start = p;
    for (; *p && !IsSeparator(*p); p = NextChar(p)) {
      if (*p != '.' && *p != ' ') onlyDotsAndBlanks = false;
    }
    if (p != start) {
      if (onlyDotsAndBlanks) return true;
      ++levels;
    }
    if (*p) ++p;  // the separator
  }
  return levels < levelsNeeded;
}

void EmptyFolder(const Text& folder);

// Removes one entry of a folder being emptied; context is that folder's path.
void RemoveEntry(const char* name, uint32_t attributes, void* context) {
  const Text& folder = *static_cast<const Text*>(context);
  Text entry = folder;
  if (!EndsWithSeparator(folder.c_str())) entry += "\\";
  entry += name;
  if (attributes & platform::kAttributeDirectory) {
    // A link to a folder is removed as it is; the folder it leads to stays.
    if (!(attributes & platform::kAttributeReparsePoint)) EmptyFolder(entry);
    platform::RemoveEmptyDirectory(entry.c_str());
  } else {
    platform::RemoveFile(entry.c_str());
  }
}

// Deletes everything inside folder, subfolders depth first.
void EmptyFolder(const Text& folder) {
  platform::ListFolder(folder.c_str(), RemoveEntry, const_cast<Text*>(&folder));
}

}  // namespace

bool RemoveFolderTree(const char* path) {
  while (*path == ' ') ++path;
  if (IsRefusedPath(path)) return false;
  uint32_t attributes = platform::GetAttributes(path);
  if (attributes == platform::kInvalidAttributes || !(attributes & platform::kAttributeDirectory)) {
    return false;
  }
  if (!(attributes & platform::kAttributeReparsePoint)) EmptyFolder(Text(path));
  return platform::RemoveEmptyDirectory(path);
}
