#pragma once
// Test programs that use this replace the global operator new, and malloc, calloc and realloc where
// no sanitizer owns them, to count heap allocations.

namespace kav::test {

// False where the runtime owns operator new and it cannot be replaced (ThreadSanitizer).
bool heap_allocations_counted();

// True where malloc, calloc and realloc are counted too (no sanitizer runtime intercepts them).
bool c_allocations_counted();

// True where the allocations made inside the program's shared libraries are counted too. Not on
// Windows: a DLL keeps the operator new and C runtime it was linked with, and only the program's own
// code (its static libraries included) reaches the program's operator new.
bool shared_library_allocations_counted();

// Allocations made through operator new, malloc, calloc and realloc since the program started
// (those that are counted; 0 when none are).
long heap_allocations();

// True when an allocation made here shows in the count: a test checks it first, so that its own
// check of "no allocations" cannot pass for want of counting.
bool counter_sees_allocations();

}  // namespace kav::test
