#include "platform/com.h"

#include "platform/fake/fake.h"

namespace platform {

void InitializeOle() { fake::TheWorld().calls.push_back("InitializeOle"); }

void UninitializeOle() { fake::TheWorld().calls.push_back("UninitializeOle"); }

}  // namespace platform
