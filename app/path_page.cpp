#include "app/path_page.h"

#include "common/text.h"
#include "location/install_path.h"
#include "platform/shell.h"
#include "ui/window_layer.h"

namespace {

// The path the page is preset to instead of the default ("" for none). Set
// once on the main thread before the window exists.
Text presetPath;

}  // namespace

void SetPresetInstallPath(const char* path) { presetPath = path; }

void PresetInstallPath() {
  Text path = presetPath.empty() ? DefaultInstallPath() : presetPath;
  SetControlText(kPathBox, path.c_str());
  UpdateSpaceLabels();
}

void UpdateSpaceLabels() {
  Text path = GetControlText(kPathBox);
  SetControlText(kFreeSpaceValue, FormatSpaceLabel(QueryDiskSpace(path.c_str(), false)).c_str());
  path = GetControlText(kPathBox);
  SetControlText(kTotalSpaceValue, FormatSpaceLabel(QueryDiskSpace(path.c_str(), true)).c_str());
}

void OnBrowseClicked() {
  Text folder = platform::BrowseForFolder("请选择目录");
  SetControlText(kPathBox, folder.c_str());
  UpdateSpaceLabels();
}
