// The description of the wizard window: every control with its kind, parent,
// place, size, visibility at start, text, font, colours and images.
#pragma once

#include "platform/window.h"
#include "ui/controls.h"

// The window's title, as the taskbar shows it.
extern const char kWizardTitle[];

// Window size; the window has no frame, so this is also its client area.
constexpr int kWizardWidth = 500;
constexpr int kWizardHeight = 350;

// How far the status line lies below the top of the progress frame.
constexpr int kStatusLabelOffset = 104;

// Colours of the progress bar's gradient, left edge and right edge.
constexpr uint32_t kBarColourLeft = platform::Rgb(144, 0, 255);
constexpr uint32_t kBarColourRight = platform::Rgb(95, 0, 189);

// Fills controls[0..kControlCount) with the description; texts and images
// that come from resources are passed in (null when missing).
void DescribeWizardControls(platform::ControlDesc* controls, const char* licence,
                            const char* credit, const platform::Bitmap images[]);

// Index of each picture button's images in the images[] array above.
enum ImageSlot {
  kImageNext, kImageNextHover, kImageInstall, kImageInstallHover, kImageClose,
  kImageCloseHover, kImageBrowse, kImageBrowseHover, kImageFinish, kImageFinishHover,
  kImageSlotCount
};
