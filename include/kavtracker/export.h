#pragma once

// Marks the classes and records that host programs link against; everything else stays hidden.
#if defined(_WIN32)
#  if defined(KAV_BUILDING_LIBRARY)
#    define KAV_EXPORT __declspec(dllexport)
#  else
#    define KAV_EXPORT __declspec(dllimport)
#  endif
#else
#  define KAV_EXPORT __attribute__((visibility("default")))
#endif
