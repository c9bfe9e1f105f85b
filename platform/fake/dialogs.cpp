#include "platform/dialogs.h"

#include <string>

#include "platform/fake/fake.h"
#include "platform/window.h"

namespace platform {

namespace {

// Records the box as MessageBoxA would receive it (owned or not, with the
// style the window layer gives it) and gives the next scripted answer (0
// when there is none).
int Show(const char* text, const char* caption, uint32_t style, bool owned) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("MessageBox ") + caption);
  world.messageBoxes.push_back(fake::MessageBoxRecord{text, caption, style, owned});
  if (world.messageBoxShown) world.messageBoxShown();
  if (world.messageBoxAnswers.empty()) return 0;
  int answer = world.messageBoxAnswers.front();
  world.messageBoxAnswers.pop_front();
  return answer;
}

}  // namespace

int MessageBoxNoOwner(const char* text, const char* caption, uint32_t style) {
  return Show(text, caption, style, false);
}

int MessageBoxOverWindow(const char* text, const char* caption, uint32_t style) {
  bool owned = OnWindowThread();
  return Show(text, caption, owned ? OwnedBoxStyle(style) : style, owned);
}

}  // namespace platform
