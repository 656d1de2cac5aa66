# find_package(veklibhelper 5) gives the target vek::veklibhelper.

include(CMakeFindDependencyMacro)
find_dependency(Threads)

include("${CMAKE_CURRENT_LIST_DIR}/veklibhelperTargets.cmake")
