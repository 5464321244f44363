# Windows builds: every DLL and program in one folder (Windows finds a program's DLLs beside it),
# the import libraries in another.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

if(MINGW)
  # MinGW's own runtime DLLs, so that the programs start from the build folder and the package.
  set(KAV_MINGW_RUNTIME "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      # winpthreads lives beside the import libraries, outside the compiler's search path.
      find_file(path_${dll} ${dll} PATHS /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32/lib NO_DEFAULT_PATH)
      set(path ${path_${dll}})
    endif()
    if(EXISTS "${path}")
      file(COPY ${path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
      list(APPEND KAV_MINGW_RUNTIME ${path})
    else()
      message(WARNING "MinGW runtime ${dll} not found; the programs need it on their PATH")
    endif()
  endforeach()
endif()

# Cross builds take GoogleTest from its sources (Debian: the googletest package, /usr/src/googletest)
# and build it with the same compiler; find_package(GTest) then finds these targets.
if(KAV_WINDOWS_CROSS AND KAV_BUILD_TESTS)
  set(KAV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${KAV_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found at ${KAV_GTEST_SOURCE} (apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${KAV_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(KAV_GTEST_CONFIG_DIR ${PROJECT_BINARY_DIR}/gtest-config)
  file(WRITE ${KAV_GTEST_CONFIG_DIR}/GTestConfig.cmake
       "# The GoogleTest targets of this build (added from ${KAV_GTEST_SOURCE}).\n")
  set(GTest_DIR ${KAV_GTEST_CONFIG_DIR} CACHE PATH "" FORCE)
endif()

if(KAV_WINDOWS_CROSS)
  # Unit and integration tests find their files by absolute path: Wine maps / to drive Z:, and the
  # tests start in the build folder, on that drive.
  set(KAV_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "WINEPREFIX of the test runs")
endif()
