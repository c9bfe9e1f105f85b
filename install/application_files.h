// The application's archive extracted into the install place as the
// installation does it: what will be made noted in the journal first, in one
// batch, and every file through the one rule that keeps the user's files.
#pragma once

#include "common/text.h"
#include "install/install_report.h"

// How the extraction is to go.
struct ApplicationExtraction {
  Text installDir;          // ending with "\"
  bool applicationRights;   // the place is one others could change: folders of
                            // the application that were there get its descriptor
  bool (*cancelled)();      // asked before each file; true stops the extraction
};

// The error code the extraction stops with when cancelled() said so.
constexpr uint32_t kExtractionCancelled = 1223;  // ERROR_CANCELLED

// Notes every folder and file of the archive at archive that is not there
// yet in the journal (flushed once, before the first is made), then extracts
// it, each file written only when ChooseArchiveFile says so and journaled
// before (NoteMachineBeforeInstall must have run, and the journal be open).
// Logs the result. False with *why (the reason for the user) and *error (the
// Windows error, 0 for a damaged archive) on failure; error is
// kExtractionCancelled when it was cancelled.
bool ExtractApplication(const Text& archive, const ApplicationExtraction& how, Text* why, uint32_t* error);
