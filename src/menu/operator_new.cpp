// The program's own operator new, which does what the C++ runtime's does:
// it lies here, among the code the start runs, where the runtime's would
// lie after all of the program's code, in a page of its own for the start
// to touch (doc/benchmarks.md). Delete stays the runtime's: it frees what
// malloc gave.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  // malloc(0) may give no memory at all.
  if (size == 0) size = 1;
  for (;;) {
    if (void* memory = std::malloc(size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}
