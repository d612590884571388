#include "rt/memory.h"

#include <gmp.h>

#include <cstdlib>
#include <exception>
#include <new>

#include "rt/errors.h"

namespace lexcount::rt {
namespace {

// A library's allocation that fails must not return, and no exception may
// unwind through the library (GMP leaves that undefined): the run ends here, by
// std::terminate, which the driver's last-chance report turns into the
// EOutOfMemory report.
[[noreturn]] void EndRunOutOfMemory() {
  RecordOutOfMemory();
  std::terminate();
}

void* LibraryAllocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) EndRunOutOfMemory();
  return block;
}

void* LibraryReallocate(void* block, std::size_t /*old_size*/, std::size_t new_size) {
  void* moved = std::realloc(block, new_size);
  if (moved == nullptr) EndRunOutOfMemory();
  return moved;
}

void LibraryFree(void* block, std::size_t /*size*/) { std::free(block); }

// operator new: the failure is recorded first, so that it is still reported
// when not even the std::bad_alloc can be allocated.
void NewFailed() {
  RecordOutOfMemory();
  throw std::bad_alloc();
}

}  // namespace

void RouteAllocators() {
  std::set_new_handler(NewFailed);
  mp_set_memory_functions(LibraryAllocate, LibraryReallocate, LibraryFree);
}

}  // namespace lexcount::rt
