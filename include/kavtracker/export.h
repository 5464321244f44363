#pragma once

// Marks the classes and records that host programs link against; everything else stays hidden.
// KAV_STATIC_LINK: the program links the library's objects statically (the build tree's unit tests).
#if defined(_WIN32)
#  if defined(KAV_BUILDING_LIBRARY)
#    define KAV_EXPORT __declspec(dllexport)
#  elif defined(KAV_STATIC_LINK)
#    define KAV_EXPORT
#  else
#    define KAV_EXPORT __declspec(dllimport)
#  endif
#else
#  define KAV_EXPORT __attribute__((visibility("default")))
#endif
