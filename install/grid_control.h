// Making sure that the grid control's COM class can be created on the machine.
#pragma once

#include "install/install_report.h"
#include "platform/com.h"

// Creates an object of the class that classText names ("{...}" or a ProgID)
// and runs it (OleRun); on success the holder's previous object is released
// and the new one stored. A creation refused with E_INVALIDARG is tried once
// more without the remote server. False, holder unchanged, on any failure.
bool TryCreateComObject(const char* classText, platform::ComObject* holder);

// Probes the grid control's class; when it cannot be created, writes the
// control's file into stagingFolder (the installer's folder, no trailing "\"), copies it into the system folder,
// deletes it there, registers the copy with regsvr32 (hidden, waited for) and
// probes the class again. True when the class can be created; false at the
// first step that failed, with *failure saying which and why. Needs COM on
// the calling thread.
bool RegisterGridControl(const Text& stagingFolder, InstallFailure* failure);
