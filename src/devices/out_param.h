#pragma once
// Helpers of the device accessors: a null pointer is refused with status 0 instead of crashing.

#include <cstdint>

namespace kav::devices {

template <typename T, typename V>
int Store(T* out, V value) {
  if (out == nullptr) {
    return 0;
  }
  *out = static_cast<T>(value);
  return 1;
}

template <typename T, typename V>
int Load(V* field, const T* in) {
  if (in == nullptr) {
    return 0;
  }
  *field = static_cast<V>(*in);
  return 1;
}

// Device fields are 32 bits wide whatever the width of long on the platform.
inline std::int32_t ToLong32(long value) { return static_cast<std::int32_t>(value); }
inline std::uint32_t ToULong32(unsigned long value) { return static_cast<std::uint32_t>(value); }

}  // namespace kav::devices
