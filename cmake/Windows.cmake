# Windows builds: every DLL and program in one folder (Windows finds a program's DLLs beside it),
# the import libraries in another.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
# The Windows names: KAVTracker.dll with its import library KAVTracker.dll.a (-lKAVTracker finds it).
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_IMPORT_LIBRARY_PREFIX "")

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

# The trackerctl tool's header-only libraries (CLI11, nlohmann-json) come from the build machine.
# Their package files would put the machine's /usr/include on the include path, ahead of the Windows
# C library; the cross build sees only their own folders, through links in the build tree.
if(KAV_WINDOWS_CROSS)
  set(KAV_HOST_HEADERS_ROOT /usr/include CACHE PATH "Where the header-only libraries of the tools are")
  set(host_headers ${PROJECT_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers}/include)
  foreach(package_dir CLI nlohmann)
    if(EXISTS ${KAV_HOST_HEADERS_ROOT}/${package_dir} AND NOT EXISTS ${host_headers}/include/${package_dir})
      file(CREATE_LINK ${KAV_HOST_HEADERS_ROOT}/${package_dir} ${host_headers}/include/${package_dir} SYMBOLIC)
    endif()
  endforeach()
  foreach(entry "CLI11;CLI11::CLI11;2.1.2" "nlohmann_json;nlohmann_json::nlohmann_json;3.11.2")
    list(GET entry 0 package)
    list(GET entry 1 target)
    list(GET entry 2 version)
    file(WRITE ${host_headers}/${package}/${package}Config.cmake
         "if(NOT TARGET ${target})\n"
         "  add_library(${target} INTERFACE IMPORTED)\n"
         "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers}/include)\n"
         "endif()\n")
    file(WRITE ${host_headers}/${package}/${package}ConfigVersion.cmake
         "set(PACKAGE_VERSION ${version})\n"
         "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
         "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
         "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
         "endif()\n")
    set(${package}_DIR ${host_headers}/${package} CACHE PATH "" FORCE)
  endforeach()
endif()
