# Install and export rules: the libraries, public header trees, tools, scenes and example parameter
# files, the CMake package (find_package(KAVTracker)) and a pkg-config file.
#
# Installed layout under the prefix:
#   include/KAVTracker/{kavtracker,platform,velcore,sim}/   headers (one root, so that the generic
#                                                           folder names "platform" and "sim" do not
#                                                           land in a shared include directory)
#   lib/libKAVTracker.so.5 ...                              shared libraries with VERSION/SOVERSION
#   lib/cmake/KAVTracker/                                   package configuration and targets
#   lib/pkgconfig/kavtracker.pc
#   bin/trackerctl, bin/trackersim
#   share/kavtracker/scenes/, share/kavtracker/parameters/   the simulator's scenes and example files
#   share/doc/KAVTracker/                                   host guide and scene format
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/KAVTracker)
set(KAV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KAVTracker)
set(KAV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kavtracker)

# Library target, name in the KAVTracker:: namespace, public header tree.
set(KAV_EXPORTED_LIBRARIES
    KAVTracker KAVTracker ${PROJECT_SOURCE_DIR}/include/kavtracker
    velcore velcore ${PROJECT_SOURCE_DIR}/velcore/include/velcore
    kavdevices devices -
    kavplatform platform ${PROJECT_SOURCE_DIR}/platform/include/platform
    kavsim sim ${PROJECT_SOURCE_DIR}/sim/include/sim)

set(kav_install_targets "")
while(KAV_EXPORTED_LIBRARIES)
  list(POP_FRONT KAV_EXPORTED_LIBRARIES target export_name header_dir)
  if(NOT TARGET ${target})
    continue()
  endif()
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${export_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  if(NOT target STREQUAL "KAVTracker")
    add_library(KAVTracker::${export_name} ALIAS ${target})
  endif()
  list(APPEND kav_install_targets ${target})
  if(NOT header_dir STREQUAL "-")
    install(DIRECTORY ${header_dir} DESTINATION ${KAV_INSTALL_INCLUDEDIR} COMPONENT Development)
  endif()
endwhile()

install(TARGETS ${kav_install_targets} EXPORT KAVTrackerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  INCLUDES DESTINATION ${KAV_INSTALL_INCLUDEDIR})

# The command-line host and the standalone simulator, as they are built.
foreach(tool trackerctl trackersim)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

# Scenes name their truth parameter file relative to themselves; in the source tree that is
# ../../tests/fixtures/, installed it is ../parameters/.
file(GLOB kav_scenes ${PROJECT_SOURCE_DIR}/sim/scenes/*.scene)
foreach(scene ${kav_scenes})
  get_filename_component(name ${scene} NAME)
  file(READ ${scene} text)
  string(REGEX REPLACE "(^|\n)truth ../../tests/fixtures/" "\\1truth ../parameters/" text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/share/scenes/${name} CONTENT "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/share/scenes/${name} DESTINATION ${KAV_INSTALL_DATADIR}/scenes
          COMPONENT Runtime)
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kav_scenes})
# The parameter files of the two example trackers (tracker12345.prm is the name the library tries
# second for the ADM tracker, serial 12345).
install(FILES ${PROJECT_SOURCE_DIR}/tests/fixtures/adm_tracker.prm ${PROJECT_SOURCE_DIR}/tests/fixtures/tracker12345.prm
              ${PROJECT_SOURCE_DIR}/tests/fixtures/level_tracker.prm
        DESTINATION ${KAV_INSTALL_DATADIR}/parameters COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md ${PROJECT_SOURCE_DIR}/docs/scene-format.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development OPTIONAL)

# The CMake package.
install(EXPORT KAVTrackerTargets NAMESPACE KAVTracker:: DESTINATION ${KAV_INSTALL_CMAKEDIR}
        COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KAVTrackerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KAVTrackerConfig.cmake
  INSTALL_DESTINATION ${KAV_INSTALL_CMAKEDIR}
  PATH_VARS KAV_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KAVTrackerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KAVTrackerConfig.cmake ${PROJECT_BINARY_DIR}/KAVTrackerConfigVersion.cmake
        DESTINATION ${KAV_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config, relocatable: the prefix is found from the file's own place.
file(RELATIVE_PATH kav_pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/kavtracker.pc.in ${PROJECT_BINARY_DIR}/kavtracker.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kavtracker.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)
