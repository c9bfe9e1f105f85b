// Making sure that the grid control's COM class can be created on the machine.
#pragma once

#include "install/child_environment.h"
#include "install/install_report.h"
#include "platform/com.h"

// Creates an object of the class that classText names ("{...}" or a ProgID)
// and runs it (OleRun); on success the holder's previous object is released
// and the new one stored. A creation refused with E_INVALIDARG is tried once
// more without the remote server. False, holder unchanged, on any failure.
bool TryCreateComObject(const char* classText, platform::ComObject* holder);

// Probes the grid control's class; when it cannot be created, holds
// stagingFolder (the installer's folder, no trailing "\"; refused when a level
// of it is a link or leads elsewhere), writes the control's file there new,
// only administrators may change it and nobody may change it until it has
// been copied (WriteHeldPayload), copies it into the system folder, deletes
// it, compares the system folder's copy with the payload (a copy that differs
// is deleted and fails the step), registers the copy with the system's
// regsvr32 (hidden, waited for, started as programs describes, in the system
// folder) and probes the class again. True when the class can be created;
// false at the first step that failed, with *failure saying which and why.
// Needs COM on the calling thread.
bool RegisterGridControl(const Text& stagingFolder, const ProgramSetting& programs,
                         InstallFailure* failure);
