#pragma once
/// \file
/// Small vectors exchanged with the controller library and the device classes. Axis order of the
/// four-axis vectors: elevation, azimuth, second elevation, second azimuth.

#include <cstddef>
#include <cstdint>

/// Two 32-bit floats.
struct FVECTOR2 {
  float v[2];  ///< the values
};
/// Four 32-bit floats.
struct FVECTOR4 {
  float v[4];  ///< the values
};
/// Two 32-bit signed integers.
struct LVECTOR2 {
  std::int32_t v[2];  ///< the values
};
/// Four 32-bit signed integers.
struct LVECTOR4 {
  std::int32_t v[4];  ///< the values
};
/// Three doubles: a point or a translation, mm.
struct D_VECTOR3 {
  /// @{
  /// Components.
  double x, y, z;
  /// @}
};
/// Servo gains of one axis as the controller reports them.
struct PIDBLK {
  float gain[4];  ///< the four gains
};

static_assert(sizeof(FVECTOR2) == 8 && sizeof(FVECTOR4) == 16, "float vectors");
static_assert(sizeof(LVECTOR2) == 8 && sizeof(LVECTOR4) == 16, "integer vectors");
static_assert(sizeof(D_VECTOR3) == 24 && offsetof(D_VECTOR3, y) == 8 && offsetof(D_VECTOR3, z) == 16,
              "D_VECTOR3");
static_assert(sizeof(PIDBLK) == 16, "PIDBLK");
