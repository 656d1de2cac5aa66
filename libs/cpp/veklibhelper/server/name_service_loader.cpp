#include "veklibhelper/server/name_service_loader.h"

#include <mutex>
#include <string>

#include "veklibhelper/quvafactory.h"

namespace Veklibhelper500 {

using namespace Nimbra500;

SWCharString GetNameServiceLibraryFileName() {
  return CSharedLibrary::DllName2FileName(u"orvask140w");
}

void NameServiceLoader::Load(CSharedLibrary& library, std::initializer_list<Function> functions) {
  if (IsLoaded()) return;
  const std::lock_guard lock(m_lock);
  if (IsLoaded()) return;

  const char* const kTraceSource = m_traceSource;
  VEK_TRACE("%1: Loading orvask", m_caller);
  library.LoadLibraryW(GetNameServiceLibraryFileName());
  for (const Function& function : functions) {
    function.m_store(function.m_pointer, library.GetFunction<void>(function.m_name));
  }
  m_loaded = true;
}

NameServiceError GetNameServiceError(decltype(&NS_GetLastError) getLastError, void* handle,
                                     std::uint32_t capacity) {
  NS_ErrorCode code = NS_NoError;
  std::u16string text(capacity, u'\0');
  getLastError(handle, &code, text.data(), capacity);
  return {code, text.c_str()};
}

}  // namespace Veklibhelper500
