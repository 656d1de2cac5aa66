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
#          [SHARES <header>...]    headers of its own folder that the rooms which name it may include
#          [USES <room>...]        the rooms that it may include and call, each declared before it
#          [WRAPS <target>...])    third-party libraries, seen by its own sources only
#
# Makes the target vek_<name>. A room goes into libveklibhelper.so, unless it is SHARED: then it is a
# shared library of its own. Its sources see its own folder, and of each room that it names only the
# public and shared headers. Whatever links the target itself (a test, a benchmark) sees inside it
# and every room below, as a test of its internals needs to.
function(vek_room name)
  cmake_parse_arguments(PARSE_ARGV 1 room "SHARED" "" "SOURCES;EXPORTS;SHARES;USES;WRAPS")
  set(target vek_${name})

  get_property(declared GLOBAL PROPERTY VEK_ROOMS)
  foreach(used IN LISTS room_USES)
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "The room ${name} uses ${used}, which is not a room declared before it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VEK_ROOMS ${name})

  # A fuzz target calls into a room's hidden parts, and loads no module that could share its state.
  if(room_SHARED AND NOT VEK_BUILD_FUZZERS)
    add_library(${target} SHARED ${room_SOURCES})
    _vek_set_up_shared(${target})
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${VEK_OPTIMISE_LIBRARIES})
    set_property(GLOBAL APPEND PROPERTY VEK_SHARED_ROOMS ${target})
  else()
    add_library(${target} STATIC ${room_SOURCES})
    set_property(GLOBAL APPEND PROPERTY VEK_INNER_ROOMS ${target})
  endif()

  set(tree "${PROJECT_BINARY_DIR}/include/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}/inside" "${tree}/upward")
  _vek_link_into("${tree}/inside" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(header IN LISTS room_EXPORTS)
    _vek_link_into("${tree}/inside" "${PROJECT_SOURCE_DIR}/export/iface/${header}")
    _vek_link_into("${tree}/upward" "${PROJECT_SOURCE_DIR}/export/iface/${header}")
  endforeach()
  foreach(header IN LISTS room_SHARES)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
      message(FATAL_ERROR "The room ${name} shares ${header}, which is not in its folder")
    endif()
    _vek_link_into("${tree}/upward" "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
  endforeach()
  set_property(TARGET ${target} PROPERTY VEK_UPWARD "${tree}/upward")
  set_property(GLOBAL APPEND PROPERTY VEK_PUBLIC_HEADERS ${room_EXPORTS})

  target_include_directories(${target}
    PRIVATE "${tree}/inside"
    INTERFACE "$<BUILD_INTERFACE:${tree}/inside>")
  foreach(used IN LISTS room_USES)
    target_include_directories(${target} PRIVATE "$<TARGET_PROPERTY:vek_${used},VEK_UPWARD>")
    target_link_libraries(${target} PRIVATE "$<LINK_ONLY:vek_${used}>" INTERFACE vek_${used})
  endforeach()
  target_link_libraries(${target} PUBLIC Threads::Threads PRIVATE ${room_WRAPS})
  target_compile_options(${target} PRIVATE ${VEK_LIBRARY_OPTIONS})
endfunction()

# vek_room_generated(<name> <folder>)
#
# Adds a folder of generated headers to the room <name>, for itself and for the rooms that name it.
function(vek_room_generated name folder)
  target_include_directories(vek_${name} PUBLIC "$<BUILD_INTERFACE:${folder}>")
  set_property(TARGET vek_${name} APPEND PROPERTY VEK_UPWARD "${folder}")
endfunction()

# vek_library(<target> SOURCES <file>...)
#
# Makes the shared library <target> from every room declared so far, and from the sources that wire
# the rooms to one another.
function(vek_library target)
  cmake_parse_arguments(PARSE_ARGV 1 library "" "" "SOURCES")
  get_property(inner GLOBAL PROPERTY VEK_INNER_ROOMS)
  get_property(shared GLOBAL PROPERTY VEK_SHARED_ROOMS)

  add_library(${target} SHARED ${library_SOURCES})
  _vek_set_up_shared(${target})
  target_compile_options(${target} PRIVATE ${VEK_LIBRARY_OPTIONS})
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
