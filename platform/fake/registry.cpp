/*
 * Keeps a fake machine registry in fake::TheWorld: text values in registry and numbers in
 * registryNumbers, both keyed "key\value", with created keys in registryKeys. Writing one kind of
 * value erases the other kind of the same name, so a read of the wrong kind reports a type error
 * instead of not-found. registryWriteError can make writes and deletes fail. A key exists when it
 * is in registryKeys or some value lies below it, and FlushMachineRegistry hands over to
 * fake::CommitRegistry.
 */
#include "platform/registry.h"

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

constexpr uint32_t kNotFound = 2;        // ERROR_FILE_NOT_FOUND, a missing key or value
constexpr uint32_t kAccessDenied = 5;    // ERROR_ACCESS_DENIED, a key that has keys
constexpr uint32_t kWrongType = 1804;    // ERROR_INVALID_DATATYPE

// Key "Software\A" with value "B" gives "Software\A\B", the name both value maps are keyed by.
std::string Name(const char* key, const char* value) { return std::string(key) + "\\" + value; }

bool Fail(uint32_t code) {
  fake::TheWorld().lastError = code;
  return false;
}

// True when a write or delete of key is to fail: every key, or those below
// registryFailingKey when it is set.
bool WriteFails(const char* key) {
  const fake::World& world = fake::TheWorld();
  if (!world.registryWriteError) return false;
  const std::string& only = world.registryFailingKey;
  // A plain prefix test: with registryFailingKey "X\A", both "X\A" and "X\A\B" count as failing.
  return only.empty() || std::string(key).compare(0, only.size(), only) == 0;
}

// True when name lies below key ("KEY\..."), letters compared without case.
bool Below(const std::string& name, const std::string& key) {
  // The name must be longer than key and have a backslash right after it, so neither "K" nor
  // "KX\v" is below "K". The head then matches when neither side is PathLess than the other.
  if (name.size() <= key.size() || name[key.size()] != '\\') return false;
  fake::PathLess less;
  std::string head = name.substr(0, key.size());
  return !less(head, key) && !less(key, head);
}

}  // namespace

bool ReadMachineRegistryText(const char* key, const char* value, Text* data) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("ReadMachineRegistryText ") + key + " " + value);
  auto found = world.registry.find(Name(key, value));
  if (found == world.registry.end()) {
    // A value stored only as a number reports kWrongType; otherwise kNotFound.
    return Fail(world.registryNumbers.count(Name(key, value)) ? kWrongType : kNotFound);
  }
  *data = Text(found->second.c_str());
  return true;
}

bool WriteMachineRegistryText(const char* key, const char* value, const char* data) {
  fake::World& world = fake::TheWorld();
  fake::Note(std::string("WriteMachineRegistryText ") + key + " " + value + "=" + data);
  if (WriteFails(key)) return Fail(world.registryWriteError);
  // Writing a value also creates its key, and dropping a number of the same name keeps the name in
  // one map only.
  world.registryKeys.insert(key);
  world.registryNumbers.erase(Name(key, value));
  world.registry[Name(key, value)] = data;
  return true;
}

bool WritePrivateMachineRegistryText(const char* key, const char* value, const char* data) {
  if (!WriteMachineRegistryText(key, value, data)) return false;
  // The key is marked private only after the ordinary write succeeds, so a failing write leaves
  // privateRegistryKeys unchanged.
  fake::TheWorld().privateRegistryKeys.insert(key);
  return true;
}

bool WriteMachineRegistryNumber(const char* key, const char* value, uint32_t data) {
  fake::World& world = fake::TheWorld();
  fake::Note(std::string("WriteMachineRegistryNumber ") + key + " " + value + "=" +
                        std::to_string(data));
  if (WriteFails(key)) return Fail(world.registryWriteError);
  world.registryKeys.insert(key);
  world.registry.erase(Name(key, value));
  world.registryNumbers[Name(key, value)] = data;
  return true;
}

bool ReadMachineRegistryNumber(const char* key, const char* value, uint32_t* data) {
  fake::World& world = fake::TheWorld();
  world.calls.push_back(std::string("ReadMachineRegistryNumber ") + key + " " + value);
  auto found = world.registryNumbers.find(Name(key, value));
  if (found == world.registryNumbers.end()) {
    return Fail(world.registry.count(Name(key, value)) ? kWrongType : kNotFound);
  }
  *data = found->second;
  return true;
}

bool DeleteMachineRegistryValue(const char* key, const char* value) {
  fake::World& world = fake::TheWorld();
  fake::Note(std::string("DeleteMachineRegistryValue ") + key + " " + value);
  if (WriteFails(key)) return Fail(world.registryWriteError);
  // Both maps are tried, so the value goes whatever its kind; kNotFound results only when neither
  // map held it.
  size_t erased = world.registry.erase(Name(key, value)) + world.registryNumbers.erase(Name(key, value));
  return erased ? true : Fail(kNotFound);
}

bool DeleteMachineRegistryKey(const char* key) {
  fake::World& world = fake::TheWorld();
  fake::Note(std::string("DeleteMachineRegistryKey ") + key);
  if (WriteFails(key)) return Fail(world.registryWriteError);
  // A key with subkeys is refused with kAccessDenied. A key whose only contents are values is
  // deleted together with those values.
  if (!MachineRegistryKeyExists(key)) return Fail(kNotFound);
  for (const std::string& other : world.registryKeys) {
    if (Below(other, key)) return Fail(kAccessDenied);
  }
  world.registryKeys.erase(key);
  world.privateRegistryKeys.erase(key);
  // erase returns the next iterator, so the walk stays valid while it removes each value below
  // key.
  for (auto it = world.registry.begin(); it != world.registry.end();) {
    it = Below(it->first, key) ? world.registry.erase(it) : std::next(it);
  }
  for (auto it = world.registryNumbers.begin(); it != world.registryNumbers.end();) {
    it = Below(it->first, key) ? world.registryNumbers.erase(it) : std::next(it);
  }
  return true;
}

bool FlushMachineRegistry() {
  fake::Note("FlushMachineRegistry");
  fake::CommitRegistry();
  return true;
}

bool MachineRegistryKeyIsEmpty(const char* key) {
  fake::World& world = fake::TheWorld();
  // A key that was never created is not counted as empty. Any subkey or value below a key makes it
  // non-empty.
  if (!world.registryKeys.count(key)) return false;
  for (const std::string& other : world.registryKeys) {
    if (Below(other, key)) return false;
  }
  for (const auto& entry : world.registry) {
    if (Below(entry.first, key)) return false;
  }
  for (const auto& entry : world.registryNumbers) {
    if (Below(entry.first, key)) return false;
  }
  return true;
}

bool MachineRegistryKeyExists(const char* key) {
  fake::World& world = fake::TheWorld();
  if (world.registryKeys.count(key)) return true;
  for (const auto& entry : world.registry) {
    if (Below(entry.first, key)) return true;
  }
  for (const auto& entry : world.registryNumbers) {
    if (Below(entry.first, key)) return true;
  }
  return Fail(kNotFound);
}

}  // namespace platform
