#pragma once

// Marks what the platform library exports; everything else in it stays hidden.
#if defined(_WIN32)
#  if defined(KAV_BUILDING_PLATFORM)
#    define PLAT_API __declspec(dllexport)
#  else
#    define PLAT_API __declspec(dllimport)
#  endif
#else
#  define PLAT_API __attribute__((visibility("default")))
#endif
