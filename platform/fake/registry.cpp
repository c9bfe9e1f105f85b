#include "platform/registry.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

bool ReadMachineRegistryText(const char* key, const char* value, Text* data) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("ReadMachineRegistryText ") + key + " " + value);
  auto found = world.registry.find(std::string(key) + "\\" + value);
  if (found == world.registry.end()) {
    world.lastError = 2;  // ERROR_FILE_NOT_FOUND, as the registry reports a missing value
    return false;
  }
  *data = Text(found->second.c_str());
  return true;
}

}  // namespace platform
