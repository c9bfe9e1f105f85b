// The install path page: the path box, the free and total space of its drive,
// and the Browse button.
#pragma once

#include <stdint.h>

#include "common/text.h"

// The default install path: the Program Files folder + "Corvane软件".
Text DefaultInstallPath();

// Makes path, instead of the default, what the path page is preset to.
void SetPresetInstallPath(const char* path);

// Writes the preset path (the default unless another was set) into the path
// box and refreshes the space labels. Runs when the page has come to rest.
void PresetInstallPath();

// Refreshes the free space label, then the total space label, from the drive
// that the path box's text names.
void UpdateSpaceLabels();

// "<whole megabytes>MB" for a kilobyte count: floor(kilobytes / 1024), so
// 1023 gives "0MB" and -1 gives "-1MB".
Text FormatSpaceLabel(int32_t kilobytes);

// Kilobytes free to the caller (total false) or in all (total true) on the
// drive named by the path's first character (an ASCII letter), else on the
// drive of the current directory; -1 when that drive cannot be queried.
int32_t QueryDiskSpace(const char* path, bool total);

// The Browse button: the folder browser's answer goes into the path box,
// whatever it is (cancel empties it), and the labels are refreshed.
void OnBrowseClicked();
