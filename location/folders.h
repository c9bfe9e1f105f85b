// Locating Windows folders.
#pragma once

#include "common/text.h"

// The file-system path of a special folder (CSIDL code) with "\" appended, or
// "" when the folder has no file-system path. Asks the shell at every call.
Text GetSpecialFolder(int csidl);
