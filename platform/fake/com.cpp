#include "platform/com.h"

#include <string.h>

#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

// A live object of the fake: which class it belongs to.
struct FakeObject {
  std::string classText;
};

// The fake's class ids are numbers: the position of the class's text in the
// world's list of texts that were turned into ids.
uint32_t NumberOf(const ClassId& id) {
  uint32_t number = 0;
  memcpy(&number, id.bytes, sizeof(number));
  return number;
}

}  // namespace

void InitializeOle() { fake::TheWorld().calls.push_back("InitializeOle"); }

void UninitializeOle() { fake::TheWorld().calls.push_back("UninitializeOle"); }

bool InitializeCom() {
  fake::World& w = fake::TheWorld();
  w.calls.push_back("InitializeCom");
  if (w.comFails) w.lastError = 0x8001010E;  // RPC_E_WRONG_THREAD
  return !w.comFails;
}

void UninitializeCom() { fake::TheWorld().calls.push_back("UninitializeCom"); }

bool ClassIdFromText(const char* text, ClassId* id) {
  fake::World& w = fake::TheWorld();
  w.calls.push_back(std::string("ClassIdFromText ") + text);
  // A braced text is a well-formed id whether or not the class is known; any
  // other text is a ProgID, which must be registered.
  std::string t = text;
  bool braced = t.size() == 38 && t.front() == '{' && t.back() == '}';
  if (!braced && !w.comClasses.count(t)) return false;
  uint32_t number = 0;
  while (number < w.classIdTexts.size() && w.classIdTexts[number] != t) ++number;
  if (number == w.classIdTexts.size()) w.classIdTexts.push_back(t);
  memset(id->bytes, 0, sizeof(id->bytes));
  memcpy(id->bytes, &number, sizeof(number));
  return true;
}

ComObject CreateComObject(const ClassId& id, uint32_t context, int32_t* result) {
  fake::World& w = fake::TheWorld();
  w.calls.push_back("CreateComObject context=" + std::to_string(context));
  const std::string& text = w.classIdTexts.at(NumberOf(id));
  auto it = w.comClasses.find(text);
  fake::ComClass unknown;
  unknown.registered = false;
  const fake::ComClass& c = it == w.comClasses.end() ? unknown : it->second;
  if (c.rejectsRemote && (context & 0x10)) {
    *result = kInvalidArgument;
    return nullptr;
  }
  if (!c.registered) {
    *result = static_cast<int32_t>(0x80040154);  // REGDB_E_CLASSNOTREG
    return nullptr;
  }
  *result = 0;
  w.liveComObjects++;
  return new FakeObject{text};
}

bool RunComObject(ComObject object) {
  const FakeObject* o = static_cast<const FakeObject*>(object);
  fake::TheWorld().calls.push_back("RunComObject " + o->classText);
  return !fake::TheWorld().comClasses[o->classText].runFails;
}

void ReleaseComObject(ComObject object) {
  const FakeObject* o = static_cast<const FakeObject*>(object);
  fake::TheWorld().calls.push_back("ReleaseComObject " + o->classText);
  fake::TheWorld().liveComObjects--;
  delete o;
}

}  // namespace platform
