// The executable's load configuration: DependentLoadFlags tells Windows (10
// version 1607 and later) to look for the DLLs that the executable imports,
// and those they import, in the system folder alone, before any code of ours
// runs. The linker does not fill the data directory entry for it; the build
// does that after linking (tools/set_load_config.py).
#include <windows.h>

// The layouts are those of Windows' IMAGE_LOAD_CONFIG_DIRECTORY32 and 64 up
// to SEHandlerCount, the sizes the loader has always known (0x48 and 0x70);
// DependentLoadFlags is the field Windows' headers call Reserved1 in older
// versions. A zero SEHandlerTable means that the image makes no claim about
// its exception handlers, not that it has none.
namespace {

// A load configuration of the given layout with its size and the flags set,
// everything else zero.
template <typename Layout>
constexpr Layout LoadConfiguration() {
  Layout layout{};
  layout.Size = sizeof(Layout);
  layout.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;  // DependentLoadFlags
  return layout;
}

}  // namespace

extern "C" {
#ifdef _WIN64
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64) == 0x70, "the 64-bit layout Windows reads");
extern const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used;
__attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used =
    LoadConfiguration<IMAGE_LOAD_CONFIG_DIRECTORY64>();
#else
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32) == 0x48, "the 32-bit layout Windows reads");
extern const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used;
__attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used =
    LoadConfiguration<IMAGE_LOAD_CONFIG_DIRECTORY32>();
#endif
}
