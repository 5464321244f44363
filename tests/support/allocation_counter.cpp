#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines operator new itself, so there it stays uncounted.
#if defined(__SANITIZE_THREAD__)
#define KAV_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAV_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef KAV_COUNT_ALLOCATIONS
#define KAV_COUNT_ALLOCATIONS 1
#endif

// AddressSanitizer intercepts malloc and its family; a definition of our own would replace its.
// Windows has no glibc entry points to pass them on to: there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
#define KAV_COUNT_C_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KAV_COUNT_C_ALLOCATIONS 0
#endif
#endif
#ifndef KAV_COUNT_C_ALLOCATIONS
#define KAV_COUNT_C_ALLOCATIONS KAV_COUNT_ALLOCATIONS
#endif

#if KAV_COUNT_C_ALLOCATIONS
// The C library's own entry points, under the names glibc exports them; the program's malloc,
// calloc and realloc count and pass on. free needs no counting but must reach the same allocator.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}
namespace {
std::atomic<long> g_c_allocations{0};
}  // namespace
extern "C" {
void* malloc(std::size_t size) {
  g_c_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  g_c_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  g_c_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
long CAllocations() { return g_c_allocations.load(std::memory_order_relaxed); }
#else
long CAllocations() { return 0; }
#endif

#if KAV_COUNT_ALLOCATIONS
// Kept apart from any code that allocates, so that no compiler sees these inlined into a container.
namespace {
std::atomic<long> g_allocations{0};

void* counted_allocation(std::size_t size) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* counted_or_throw(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form that the sanitizers would otherwise serve themselves, so that allocation and release
// always pair up (the aligned forms are left to the runtime, both ways).
void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kav::test {
bool heap_allocations_counted() { return true; }
bool c_allocations_counted() { return KAV_COUNT_C_ALLOCATIONS != 0; }
#if defined(_WIN32)
bool shared_library_allocations_counted() { return false; }
#else
bool shared_library_allocations_counted() { return true; }
#endif
long heap_allocations() { return g_allocations.load(std::memory_order_relaxed) + CAllocations(); }
bool counter_sees_allocations() {
  const long start = heap_allocations();
  int* volatile probe = new int(1);
  delete probe;
  return heap_allocations() > start;
}
}  // namespace kav::test

#else

namespace kav::test {
bool heap_allocations_counted() { return false; }
bool c_allocations_counted() { return false; }
bool shared_library_allocations_counted() { return false; }
long heap_allocations() { return 0; }
bool counter_sees_allocations() { return false; }
}  // namespace kav::test

#endif
