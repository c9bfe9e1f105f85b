// A small window that shows how far a task has come, for a program whose
// work runs on its main thread (the uninstaller): the window lives on a
// thread of its own, so it stays drawn while the work waits for a program or
// the disk. It has no close button and ignores Alt+F4 and Esc: a removal
// stopped halfway would leave half an installation.
#pragma once

#include <stdint.h>

#include "platform/window.h"

namespace platform {

// The width the heading and the status line are drawn in, and their fonts.
constexpr int kProgressTextWidth = 380;
extern const FontDesc kProgressHeadingFont;
extern const FontDesc kProgressStatusFont;

// Shows the window, centred, with title as its caption, heading above the
// status line and an empty bar drawn from barLeft to barRight (0x00BBGGRR).
// False (nothing shown) when it cannot be made.
bool OpenProgressWindow(const char* title, const char* heading, uint32_t barLeft, uint32_t barRight);

// Shows text as the status line and fills the bar to percent (0 to 100).
// Nothing without an open window.
void ShowProgress(int percent, const char* text);

// Closes the window and waits until its thread has ended. Nothing without
// an open window.
void CloseProgressWindow();

}  // namespace platform
