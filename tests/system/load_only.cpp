// Loads the library that its argument names, and fails if that has started a thread.

#include <dlfcn.h>

#include <filesystem>
#include <iostream>

namespace {

auto CountThreads() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

}  // namespace

int main(int, char** argv) {
  const auto before = CountThreads();
  if (!dlopen(argv[1], RTLD_NOW)) {
    std::cerr << dlerror() << std::endl;
    return 1;
  }
  return CountThreads() == before ? 0 : 1;
}
