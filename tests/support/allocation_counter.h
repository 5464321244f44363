#pragma once
// Test programs that use this replace the global operator new to count heap allocations.

namespace kav::test {

// False where the runtime owns operator new and it cannot be replaced (ThreadSanitizer).
bool heap_allocations_counted();

// Allocations made through operator new since the program started (0 when not counted).
long heap_allocations();

}  // namespace kav::test
