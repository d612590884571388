// How the program and the libraries it links obtain heap memory.
//
// Running out of memory is a failure like any other: it ends the run with the
// EOutOfMemory report and exit status 1, and nothing else reaches standard
// error. RouteAllocators makes every allocator of the process keep to that:
// operator new (std::bad_alloc, which the driver reports as EOutOfMemory), and
// each library that allocates on its own (GMP), whose default is to print a
// message of its own and abort.
#ifndef LEXCOUNT_RT_MEMORY_H_
#define LEXCOUNT_RT_MEMORY_H_

namespace lexcount::rt {

// Called once at start-up, before anything allocates; calling it again does
// no harm.
void RouteAllocators();

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_MEMORY_H_
