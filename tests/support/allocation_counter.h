#pragma once
// Test programs that use this replace the global operator new, and malloc, calloc and realloc where
// no sanitizer owns them, to count heap allocations.

namespace kav::test {

// False where the runtime owns operator new and it cannot be replaced (ThreadSanitizer).
bool heap_allocations_counted();

// True where malloc, calloc and realloc are counted too (no sanitizer runtime intercepts them).
bool c_allocations_counted();

// Allocations made through operator new, malloc, calloc and realloc since the program started
// (those that are counted; 0 when none are).
long heap_allocations();

}  // namespace kav::test
