// Payload files that only administrators control, kept unchanged from their
// writing to the end of their use: the installer's temporary programs, the
// driver and the archive in the install folder, and the grid control's
// staging file.
#pragma once

#include "payload/payload_store.h"
#include "platform/files.h"

// Writes payload as a new file at path that only administrators may change,
// and keeps it so until it is let go. Whatever lies at path is deleted first
// (a leftover of an earlier run, or a file somebody else put there); when it
// cannot be deleted, nothing is written. The file is then made new (never
// opened over an existing file or through a link), written, kept so that
// others may read and run it but nobody may write, rename or delete it, and
// read back and compared with the payload. Returns the held file, or null
// with the reason as the last error code (a difference: ERROR_INVALID_DATA);
// a file it made is deleted again when it fails.
platform::FileHandle WriteHeldPayload(const char* path, ByteArrayConstant payload);

// Lets go of a held payload file and deletes it through its handle
// (platform::DeleteHeldFile), never by its path. True when it is gone.
bool ReleaseHeldPayload(platform::FileHandle held);

// True when the open file, read from its start, holds exactly the payload's
// bytes.
bool HeldFileMatches(platform::FileHandle file, ByteArrayConstant payload);

// True when the file at path holds exactly the payload's bytes. False when it
// differs (the last error code is then ERROR_INVALID_DATA) or cannot be read
// (the reason is the last error code).
bool FileMatchesPayload(const char* path, ByteArrayConstant payload);
