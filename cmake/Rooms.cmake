# A room is one folder and one target. It sees its own headers and those of the rooms that it names,
# and no others: every room gets an include tree of links in the build folder, so an include that
# goes against the dependencies fails to compile.
#
# A header is included by its path from the root, less "export/iface/" or "libs/cpp/":
#   "platform/base/ref_count.h"   "veklibhelper/wireob.h"   "veklibhelper/values/record_codec.h"

function(_vek_link_into tree path)
  file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${path}")
  string(REGEX REPLACE "^(export/iface|libs/cpp)/" "" name "${name}")
  cmake_path(GET name PARENT_PATH folder)
  file(MAKE_DIRECTORY "${tree}/${folder}")
  file(CREATE_LINK "${path}" "${tree}/${name}" SYMBOLIC)
endfunction()

# vek_room(<name> [SHARED]
#          SOURCES <file>...
#          [EXPORTS <header>...]   its public headers, as paths below export/iface
#          [USES <room>...]        the rooms that it may include and call
#          [WRAPS <target>...])    third-party libraries, seen by its own sources only
#
# Makes the target vek_<name>. A room goes into libveklibhelper.so, unless it is SHARED: then it is a
# shared library of its own.
function(vek_room name)
  cmake_parse_arguments(PARSE_ARGV 1 room "SHARED" "" "SOURCES;EXPORTS;USES;WRAPS")
  set(target vek_${name})

  # A fuzz target calls into a room's hidden parts, and loads no module that could share its state.
  if(room_SHARED AND NOT VEK_BUILD_FUZZERS)
    add_library(${target} SHARED ${room_SOURCES})
    _vek_set_up_shared(${target})
    set_property(GLOBAL APPEND PROPERTY VEK_SHARED_ROOMS ${target})
  else()
    add_library(${target} STATIC ${room_SOURCES})
    set_property(GLOBAL APPEND PROPERTY VEK_INNER_ROOMS ${target})
  endif()

  set(tree "${PROJECT_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${tree}")
  _vek_link_into("${tree}" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(header IN LISTS room_EXPORTS)
    _vek_link_into("${tree}" "${PROJECT_SOURCE_DIR}/export/iface/${header}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VEK_PUBLIC_HEADERS ${room_EXPORTS})
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${tree}>")

  list(TRANSFORM room_USES PREPEND vek_)
  target_link_libraries(${target} PUBLIC ${room_USES} Threads::Threads PRIVATE ${room_WRAPS})
endfunction()

# Makes the shared library <target> from every room declared so far.
function(vek_library target)
  get_property(inner GLOBAL PROPERTY VEK_INNER_ROOMS)
  get_property(shared GLOBAL PROPERTY VEK_SHARED_ROOMS)

  add_library(${target} SHARED)
  _vek_set_up_shared(${target})
  foreach(room IN LISTS inner)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${room}>)
    target_include_directories(${target} INTERFACE
      "$<BUILD_INTERFACE:$<TARGET_PROPERTY:${room},INTERFACE_INCLUDE_DIRECTORIES>>")
  endforeach()
  target_link_libraries(${target} PUBLIC ${shared} PRIVATE ${inner})
endfunction()

function(_vek_set_up_shared target)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  set(exports "${PROJECT_SOURCE_DIR}/cmake/exports.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${exports}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${exports}")
endfunction()
