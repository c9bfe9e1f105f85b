// The programs' operator new and delete, over malloc and free. The library's
// own throws std::bad_alloc when memory runs out, and with it comes the whole
// exception machinery (unwinder, terminate handler, name demangler, printf)
// into programs built without exceptions: about 100 KB that nothing uses. Out
// of memory, these end the process as the unhandled exception did.
#include <stdlib.h>

#include <new>

// Memory for size bytes; the process ends (abort) when there is none.
void* operator new(size_t size) {
  void* memory = malloc(size ? size : 1);
  if (!memory) abort();
  return memory;
}

// The same for arrays.
void* operator new[](size_t size) { return operator new(size); }

// Frees what operator new gave.
void operator delete(void* memory) noexcept { free(memory); }

// The same, told the size.
void operator delete(void* memory, size_t) noexcept { free(memory); }

// Frees what operator new[] gave.
void operator delete[](void* memory) noexcept { free(memory); }

// The same, told the size.
void operator delete[](void* memory, size_t) noexcept { free(memory); }
