#include "app/path_page.h"

#include "common/text.h"
#include "install/uninstall_entry.h"
#include "location/install_path.h"
#include "platform/shell.h"
#include "ui/window_layer.h"

namespace {

// The path the page is preset to instead of the default ("" for none). Set
// once on the main thread before the window exists.
Text presetPath;

}  // namespace

void SetPresetInstallPath(const char* path) { presetPath = path; }

Text OfferedInstallPath() {
  Text listed = ListedInstallDirectory();
  if (listed.empty()) return DefaultInstallPath();
  return Text(listed.c_str(), listed.size() > 3 ? listed.size() - 1 : listed.size());
}

void PresetInstallPath() {
  Text path = presetPath.empty() ? OfferedInstallPath() : presetPath;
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
