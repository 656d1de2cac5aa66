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

# The public headers, and of the platform's those that they include, and log_sink.h, through which
# a host takes the library's records: scripts/check-install proves that no other is installed. The
# test seams (clock_control.h, host_resolver.h) stay out.
set(platform_headers
  base/log_sink.h
  base/buffer.h base/clock.h base/command_line.h base/condition.h base/containers.h
  base/critical_section.h base/date_time.h base/export.h base/file_system.h base/format.h
  base/interlocked.h base/mutex.h base/plong.h base/ref_count.h base/registry.h base/server.h
  base/shared_library.h base/socket.h base/string.h base/thread_annotations.h base/trace.h
  broker/any.h broker/cursor.h broker/exception.h broker/holders.h broker/interceptor.h
  broker/marshal.h broker/object.h broker/operation.h broker/orb.h broker/policy.h
  broker/properties.h broker/sequence.h broker/skeleton.h broker/text.h broker/type_code.h
  broker/types.h broker/union.h broker/value.h
  crypto/crypto.h
  threads/exceptions.h threads/monitor.h threads/terminating_thread.h threads/thread.h
  windows/automation_error.h windows/bstr.h windows/error_info.h windows/guid.h windows/hresult.h
  windows/safe_array.h windows/variant.h
)
list(TRANSFORM platform_headers PREPEND platform/)
get_property(public_headers GLOBAL PROPERTY VEK_PUBLIC_HEADERS)
list(TRANSFORM public_headers PREPEND export/iface/)
foreach(header IN LISTS public_headers platform_headers)
  string(REGEX REPLACE "^export/iface/" "" path "${header}")
  cmake_path(GET path PARENT_PATH folder)
  install(FILES "${header}" DESTINATION "${header_root}/${folder}")
endforeach()
get_property(generated_headers GLOBAL PROPERTY VEK_GENERATED_HEADERS)
install(FILES ${generated_headers} DESTINATION ${header_root}/idl)

install(DIRECTORY idl/ DESTINATION ${CMAKE_INSTALL_DATADIR}/idl/veklibhelper
  FILES_MATCHING PATTERN "*.idl" PATTERN compiler EXCLUDE)

install(EXPORT veklibhelper NAMESPACE vek:: FILE veklibhelperTargets.cmake
  DESTINATION ${package_folder})
write_basic_package_version_file(veklibhelperConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/veklibhelperConfig.cmake "${PROJECT_BINARY_DIR}/veklibhelperConfigVersion.cmake"
  DESTINATION ${package_folder})
