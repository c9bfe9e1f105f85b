#include "platform/dialogs.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

int MessageBoxNoOwner(const char* text, const char* caption, uint32_t style) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("MessageBox ") + caption);
  world.messageBoxes.push_back(fake::MessageBoxRecord{text, caption, style});
  if (world.messageBoxAnswers.empty()) return 0;
  int answer = world.messageBoxAnswers.front();
  world.messageBoxAnswers.pop_front();
  return answer;
}

}  // namespace platform
