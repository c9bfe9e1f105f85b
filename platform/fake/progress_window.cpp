/*
 * Records a progress window's life in the world's calls list, and progressWindowOpens decides
 * whether opening succeeds. The file-level open flag makes ShowProgress and CloseProgressWindow do
 * nothing while no window is open.
 */
#include "platform/progress_window.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

bool open = false;

}  // namespace

bool OpenProgressWindow(const char* title, const char* heading, uint32_t, uint32_t) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("ProgressWindow open ") + title + " | " + heading);
  open = world.progressWindowOpens;
  return open;
}

void ShowProgress(int percent, const char* text) {
  if (!open) return;
  fake::TheWorld().calls.push_back(std::string("ProgressWindow ") + std::to_string(percent) + " " + text);
}

void CloseProgressWindow() {
  if (!open) return;
  // Cleared before recording, so a second close records nothing.
  open = false;
  fake::TheWorld().calls.push_back("ProgressWindow close");
}

}  // namespace platform
