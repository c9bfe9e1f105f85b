// Message boxes.
#pragma once

#include <stdint.h>

namespace platform {

// MessageBoxA results.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// MessageBoxA with no owner window: blocks until the user closes the box and
// returns the Windows result (0 when the box could not be shown).
int MessageBoxNoOwner(const char* text, const char* caption, uint32_t style);

// MessageBoxA owned by the wizard window when called on its thread while it
// exists: the window is disabled while the box is up and the box stays in
// front of it, and the box gets OwnedBoxStyle(style). Elsewhere as
// MessageBoxNoOwner.
int MessageBoxOverWindow(const char* text, const char* caption, uint32_t style);

// The style MessageBoxA gets for a box owned by the wizard window: an owned
// box disables its owner however it is styled, so task-modal (0x2000), which
// would disable nothing more, is dropped for the application-modal box.
constexpr uint32_t OwnedBoxStyle(uint32_t style) { return style & ~static_cast<uint32_t>(0x2000); }

}  // namespace platform
