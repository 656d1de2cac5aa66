# What `cmake --install` gives: the libraries, their headers, the IDL files and a CMake package.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

# The headers keep the paths by which they include one another, so they need a root of their own.
set(header_root "${CMAKE_INSTALL_INCLUDEDIR}/veklibhelper${PROJECT_VERSION_MAJOR}")
set(package_folder "${CMAKE_INSTALL_LIBDIR}/cmake/veklibhelper")

get_property(shared_rooms GLOBAL PROPERTY VEK_SHARED_ROOMS)
set_target_properties(veklibhelper ${shared_rooms} orvask140w PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS veklibhelper ${shared_rooms} EXPORT veklibhelper INCLUDES DESTINATION ${header_root})
install(TARGETS orvask140w LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(DIRECTORY export/iface/ DESTINATION ${header_root})
install(DIRECTORY
    platform/base platform/broker platform/locale platform/threads platform/trace platform/windows
  DESTINATION ${header_root}/platform
  FILES_MATCHING PATTERN "*.h" PATTERN internal EXCLUDE)
install(FILES platform/crypto/crypto.h DESTINATION ${header_root}/platform/crypto)
foreach(room idl platform/nameservice proxies)
  install(DIRECTORY "${PROJECT_BINARY_DIR}/${room}/generated/" DESTINATION ${header_root}
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(DIRECTORY idl/ DESTINATION ${CMAKE_INSTALL_DATADIR}/idl/veklibhelper
  FILES_MATCHING PATTERN "*.idl" PATTERN compiler EXCLUDE)

install(EXPORT veklibhelper NAMESPACE vek:: FILE veklibhelperTargets.cmake
  DESTINATION ${package_folder})
write_basic_package_version_file(veklibhelperConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/veklibhelperConfig.cmake "${PROJECT_BINARY_DIR}/veklibhelperConfigVersion.cmake"
  DESTINATION ${package_folder})
