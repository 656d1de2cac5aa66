#include "platform/base/shared_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace Nimbra500 {
namespace {

// The path of the file of that name beside this library if there is one, else the name.
std::filesystem::path Locate(const SAnsiString& fileName) {
  Dl_info self;
  if (fileName.contains('/') || !dladdr(reinterpret_cast<void*>(&Locate), &self)) {
    return fileName.view();
  }
  const auto beside = std::filesystem::path(self.dli_fname).replace_filename(fileName.view());
  std::error_code absent;
  return std::filesystem::exists(beside, absent) ? beside : fileName.view();
}

}  // namespace

SWCharString CSharedLibrary::DllName2FileName(WideText stem) {
  return SWCharString(u"lib") + stem + u".so";
}

void CSharedLibrary::LoadLibraryW(WideText fileName) {
  // For the empty name the system would hand out the program itself.
  if (fileName.empty()) throw CSharedLibraryException(u"No library was named");
  void* const handle = dlopen(Locate(ToSAnsiString(fileName)).c_str(), RTLD_NOW | RTLD_LOCAL);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc keeps the message for each thread.
  if (!handle) throw CSharedLibraryException(SWCharString() << dlerror());
  m_handle = handle;
}

void* CSharedLibrary::FindSymbol(const char* name) const {
  void* const symbol = m_handle ? dlsym(m_handle, name) : nullptr;
  if (!symbol) throw CSharedLibraryException(SWCharString(u"Function not found: ") << name);
  return symbol;
}

}  // namespace Nimbra500
