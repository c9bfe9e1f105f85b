#include "location/folders.h"

#include "platform/shell.h"

Text GetSpecialFolder(int csidl) {
  Text path = platform::SpecialFolderPath(csidl);
  if (path.empty()) return Text();
  // Callers glue names straight on, so the separator is added even after a
  // drive root that already ends with one.
  path += "\\";
  return path;
}
