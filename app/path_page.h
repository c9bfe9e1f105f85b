// The install path page: the path box, the free and total space of its
// drive, and the Browse button.
#pragma once

#include "common/text.h"

// Makes path, instead of the default, what the path page is preset to.
void SetPresetInstallPath(const char* path);

// The place an installation goes when none is given: that of the
// installation Windows lists (when it can be removed), else the default.
// Without a trailing "\".
Text OfferedInstallPath();

// Writes the preset path (the default unless another was set) into the path
// box and refreshes the space labels. Runs when the page has come to rest.
void PresetInstallPath();

// Refreshes the free space label, then the total space label, from the drive
// that the path box's text names.
void UpdateSpaceLabels();

// The Browse button: the folder browser's answer goes into the path box,
// whatever it is (cancel empties it), and the labels are refreshed.
void OnBrowseClicked();
