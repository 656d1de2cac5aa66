# Runs omniidl, with the back end in idl/compiler, over the files in idl/.

find_program(OMNIIDL omniidl REQUIRED)

set(VEK_IDL_MODULES ImplServ Pinger QUVAa VEK VEKa VEKcc VEKi VEKs)
# Named one by one: a glob would be checked again by every build.
set(VEK_IDL_COMPILER __init__ classes functions mapping output proxies refusals skeletons stubs tree
  type_codes)
list(TRANSFORM VEK_IDL_COMPILER REPLACE "(.+)" "${PROJECT_SOURCE_DIR}/idl/compiler/vekcxx/\\1.py")

# vek_compile_idl(<variable> PRODUCT <product> [SUFFIX <suffix>] MODULES <module>...)
# vek_compile_idl(<variable> PRODUCT proxies MODULES <module> NAME <name> INTERFACES <interface>...)
#
# Makes <module><suffix>.h and .cpp from idl/<module>.idl, and lists them in <variable> for a target
# of the current folder. With "generated" of the current build folder on the include path, a header
# is included as "idl/<module><suffix>.h". Proxies go into <name>.h and .cpp instead.
# The headers of every product but test-skeletons are installed.
function(vek_compile_idl variable)
  cmake_parse_arguments(PARSE_ARGV 1 idl "" "PRODUCT;SUFFIX;NAME" "MODULES;INTERFACES")
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/generated/idl")
  file(MAKE_DIRECTORY "${folder}")

  set(files)
  foreach(module IN LISTS idl_MODULES)
    set(input "${PROJECT_SOURCE_DIR}/idl/${module}.idl")
    set(stem "${folder}/${module}${idl_SUFFIX}")
    set(options)
    if(idl_NAME)
      set(stem "${folder}/${idl_NAME}")
      list(JOIN idl_INTERFACES "+" interfaces)
      set(options -Wbname=${idl_NAME} -Wbinterfaces=${interfaces})
    endif()
    add_custom_command(
      OUTPUT "${stem}.h" "${stem}.cpp"
      COMMAND "${CMAKE_COMMAND}" -E env PYTHONDONTWRITEBYTECODE=1
              "${OMNIIDL}" -p "${PROJECT_SOURCE_DIR}/idl/compiler" -bvekcxx
              -Wb${idl_PRODUCT} ${options} "-Wbdepfile=${stem}.d" -C "${folder}" "${input}"
      DEPENDS "${input}" ${VEK_IDL_COMPILER}
      DEPFILE "${stem}.d"
      COMMENT "Compiling ${module}.idl to ${idl_PRODUCT}"
      VERBATIM)
    list(APPEND files "${stem}.h" "${stem}.cpp")
    if(NOT idl_PRODUCT STREQUAL "test-skeletons")
      set_property(GLOBAL APPEND PROPERTY VEK_GENERATED_HEADERS "${stem}.h")
    endif()
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
