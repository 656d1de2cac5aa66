# Language level, warnings, visibility and sanitizers for everything in this tree.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Shared libraries and modules lie side by side, as they do once installed.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

add_compile_options(-Wall -Wextra -fno-semantic-interposition)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # It would blame every stable sort for a call within libstdc++ 12.
  add_compile_options(-Wno-deprecated-declarations)
endif()
if(VEK_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# The layers that every call between processes runs through are shared libraries, each optimised
# across its own sources. Their code, and that of the rooms, calls into other libraries through the
# offset table without a stub, and reaches its thread-local variables by descriptor, without a call
# into the loader once loaded. A call touches fewer pages of code that way, and it meets them cold.
option(VEK_OPTIMISE_LIBRARIES "Optimise the libraries across their sources (GCC)" OFF)
set(VEK_LIBRARY_OPTIONS "")
if(VEK_OPTIMISE_LIBRARIES)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR VEK_SANITIZERS OR VEK_BUILD_FUZZERS)
    message(FATAL_ERROR "VEK_OPTIMISE_LIBRARIES needs GCC, with no sanitizer and no fuzzer")
  endif()
  include(CheckIPOSupported)
  check_ipo_supported(LANGUAGES CXX)
  set(VEK_LIBRARY_OPTIONS -fno-plt -mtls-dialect=gnu2)
endif()

if(VEK_SANITIZERS)
  add_compile_options(-fsanitize=${VEK_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VEK_SANITIZERS})
else()
  add_link_options(LINKER:--no-undefined)
endif()

# The fuzzer steers by the coverage of every room, not only that of its target's own source.
if(VEK_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
  # What these two add to the coverage depends on addresses, so that no run could be repeated.
  add_compile_options(-fno-sanitize-coverage=stack-depth -fno-sanitize=vptr)
endif()
