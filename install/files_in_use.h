// Whether the installed application is in use, so that neither a new
// installation over it nor its removal starts changing files that a running
// program holds (and stops halfway).
#pragma once

#include "common/text.h"

// True when the application in installDir (ending with "\") is in use: its
// program, or any file the record of an earlier installation of ours lists
// there, held by a running program. *file receives the first such file and
// *programs the programs Windows names for it ("" when it cannot tell).
bool InstalledFilesInUse(const Text& installDir, Text* file, Text* programs);

// The sentence that says so: "Corvane房产中介系统 正在运行（programs）。" or,
// without names, which file is in use.
Text InUseMessage(const Text& file, const Text& programs);
