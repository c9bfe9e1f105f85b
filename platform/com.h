// COM and OLE for the calling thread.
#pragma once

namespace platform {

// OleInitialize(NULL) on the calling thread.
void InitializeOle();

// OleUninitialize on the calling thread.
void UninitializeOle();

}  // namespace platform
